#!/usr/bin/env python3
"""Cash games through the game server program, over the multiplexer's
"/mux" road: two players with a confirmed game each at once, on sessions
of their own; the server stopped and started again
between the first player's confirmed game and its result; the balances after
a won and a lost match, the top time and the day of the match.

Usage: gameserver_cash.py GAMESERVER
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


class Session(gameserver_client.Session):
    """A session that plays cash games."""

    def confirmed_game(self, ante):
        answer, pushes = self.ask("command=acquiregame&ante=%d&mode=0&acquireid=1" % ante)
        if not answer.startswith("errorcode=0") or "errorcode=0" not in pushes[0]:
            fail("acquiregame: %s %s" % (answer, pushes))
        answer, _ = self.ask("command=confirmgame")
        if not answer.startswith("errorcode=0"):
            fail("confirmgame: " + answer)
        return re.search(r"hash=(\d+)", answer).group(1)

    def finish(self, milliseconds):
        return self.ask("command=finishedrace&finished=1&time=%d&crashes=0&data=own" % milliseconds)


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
        if field(curler.login("Curler"), "balance") != "20.00":
            fail("a new account's balance is not the demo balance")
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
        answer, pushes = curler.finish(60000)
        if answer != "errorcode=0&message=You lost.":
            fail("Curler's result after the restart: " + answer)
        update = pushes[0]
        expected = {"balance": "18.00", "toptime": "60000", "matchid0": curler_hash, "state0": "lost",
                    "mp0": "-1.00", "date0": today, "on0": "Fast"}
        for name, value in expected.items():
            if field(update, name) != value:
                fail("Curler's update after a lost match: %s is %s, not %s" % (name, field(update, name), value))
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
