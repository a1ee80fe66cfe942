#!/usr/bin/env python3
"""Cash games through the game server program, over the multiplexer's
"/mux" road: two players with a confirmed game each at once, on sessions
of their own; the server stopped and started again
between the first player's confirmed game and its result; the balances after
a won and a lost match, the top time and the day of the match.

Usage: gameserver_cash.py GAMESERVER RUN_TEXT
(RUN_TEXT the program that writes the race-data text of a player's run)
"""
import datetime
import os
import re
import sqlite3
import subprocess
import sys
import time

import gameserver_client
from gameserver_client import fail, post, started_with_players

PROGRAM = sys.argv[1]
RUN_TEXT = sys.argv[2]


def run_text(nick, milliseconds, game):
    """The race-data text of the player's finished run of that time in the
    game of that hash, escaped for a request line."""
    text = subprocess.run([RUN_TEXT, nick, str(milliseconds), "finished", str(game)], check=True,
                          capture_output=True, text=True).stdout.strip()
    return text.replace("\\", "\\92").replace("=", "\\61").replace("&", "\\38")


class Session(gameserver_client.Session):
    """A session that plays cash games."""

    def confirmed_game(self, ante):
        answer, pushes = self.ask("command=acquiregame&ante=%d&mode=0&acquireid=1" % ante)
        if not answer.startswith("errorcode=0") or "errorcode=0" not in pushes[0]:
            fail("acquiregame: %s %s" % (answer, pushes))
        answer, _ = self.ask("command=confirmgame")
        if not answer.startswith("errorcode=0"):
            fail("confirmgame: " + answer)
        self.hash = re.search(r"hash=(\d+)", answer).group(1)
        return self.hash

    def login(self, nick):
        self.nick = nick
        return super().login(nick)

    def finish(self, milliseconds, data=None):
        if data is None:
            data = run_text(getattr(self, "nick", "nobody"), milliseconds, getattr(self, "hash", 0))
        return self.ask("command=finishedrace&finished=1&time=%d&crashes=0&data=%s" % (milliseconds, data))


def field(push, name):
    found = re.search("[&]%s=([^&]*)" % name, push)
    return found.group(1) if found else None


def main():
    folder, server = started_with_players(PROGRAM)
    try:
        today = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")

        # Two players in cash games at once, each on a session of his own:
        # Curler's game against Fast (50 s) is confirmed at a stake of 1.00;
        # then Skier logs in beside him and wins at 2.00 against Slow; then
        # Curler's result is taken on his session, which went on meanwhile.
        curler = Session(server)
        update = curler.login("Curler")
        if field(update, "balance") != "20.00":
            fail("a new account's balance is not the demo balance")
        # The lobby's challengers: the waiting opponents' best times.
        if (field(update, "toptimefast"), field(update, "toptimeslow")) != ("50000", "90000"):
            fail("the challengers' times: " + update)
        curler_hash = curler.confirmed_game(0)
        # A new session is not logged in until it says so.
        skier = Session(server)
        if skier.id == curler.id:
            fail("two sessions share the id " + skier.id)
        answer, _ = skier.finish(60000)
        if answer != "errorcode=1&errormessage=no game confirmed":
            fail("a result on a new session before its login: " + answer)
        skier.login("Skier")
        skier_hash = skier.confirmed_game(1)
        answer, pushes = skier.finish(60000)
        if answer != "errorcode=0&message=You won.":
            fail("Skier's result: " + answer)
        if (field(pushes[0], "balance"), field(pushes[0], "mp0"), field(pushes[0], "matchid0")) != \
                ("22.00", "2.00", skier_hash):
            fail("Skier's update after a won match: " + pushes[0])
        answer, pushes = curler.finish(60000)
        if answer != "errorcode=0&message=You lost." or field(pushes[0], "balance") != "19.00":
            fail("Curler's result beside Skier's game: %s %s" % (answer, pushes))

        # A restart between Curler's next confirmed game and its result: he
        # logs in again and the result is taken, a lost match.
        first_hash = curler_hash
        curler_hash = curler.confirmed_game(0)
        server.stop()
        server.start()
        before = curler
        curler = Session(server)
        # The session ids of the server before mean nothing to the new one,
        # however many sessions it opens: a game still on one reaches no
        # other player's.
        if curler.id in (before.id, skier.id):
            fail("a session after the restart has the id %s of one before it" % curler.id)
        if post(server.mux, "/mux", ("receive&%s&0&0&0" % before.id).encode()) != b"error":
            fail("a session of the server before is still answered")
        answer, _ = curler.finish(60000)
        if answer != "errorcode=1&errormessage=no game confirmed":
            fail("a result before the login: " + answer)
        curler.login("Curler")
        curler.hash = curler_hash
        answer, pushes = curler.finish(60000)
        if answer != "errorcode=0&message=You lost.":
            fail("Curler's result after the restart: " + answer)
        update = pushes[0]
        expected = {"balance": "18.00", "toptime": "60000", "matchid0": curler_hash, "state0": "lost",
                    "mp0": "-1.00", "date0": today, "on0": "Fast"}
        for name, value in expected.items():
            if field(update, name) != value:
                fail("Curler's update after a lost match: %s is %s, not %s" % (name, field(update, name), value))

        # A forged win at the top stake (1 ms and no race data; a run of
        # another player; another time; the player's run of another game)
        # pays nothing: the game stays confirmed and the balance as it was.
        skier = Session(server)
        skier.login("Skier")
        forged = skier.confirmed_game(2)
        for data, refusal in (("", "The race data hold no run"),
                              (run_text("Curler", 1, forged), "The race data name another player"),
                              (run_text("Skier", 40000, forged), "The race data hold another time"),
                              (run_text("Skier", 1, skier_hash), "The race data are of another game")):
            answer, pushes = skier.finish(1, data)
            if answer != "errorcode=1&errormessage=" + refusal or pushes:
                fail("a forged win: %s %s" % (answer, pushes))
        if field(skier.login("Skier"), "balance") != "22.00":
            fail("a forged win changed the balance")
        server.stop()

        database = sqlite3.connect(os.path.join(folder, "data", "gameserver.sqlite"))
        rows = database.execute("SELECT nick, id, state, profit FROM cash_matches ORDER BY nick, id").fetchall()
        if rows != [("Curler", first_hash, "lost", "-1.00"), ("Curler", curler_hash, "lost", "-1.00"),
                    ("Skier", skier_hash, "won", "2.00")]:
            fail("stored matches: %s" % rows)
        balances = database.execute("SELECT nick, balance FROM cash_accounts ORDER BY nick").fetchall()
        if balances != [("Curler", "18.00"), ("Skier", "22.00")]:
            fail("stored balances: %s" % balances)
    finally:
        if server.process:
            server.process.kill()
            server.process.wait()
        subprocess.run(["rm", "-rf", folder])
    print("ok")


main()
