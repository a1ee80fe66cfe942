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
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1]
SIX_BITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.-"

# The registrations with the keyed digests of their command lines.
PLAYERS = {
    "Curler": ("0123456789abcdef0123456789abcdef",
               "command=register&nick=Curler&pass=0123456789abcdef0123456789abcdef&email=curl@example.org"
               "&firstname=Cu&lastname=Rl&birthyear=1990&fk_country=1&zipcode=1234&male=1&clientedition=full"
               "&language=en&hardwareinfo=&installationid=",
               "f3537b59313c6ba841ab49c6d1a77bcf"),
    "Skier": ("fedcba9876543210fedcba9876543210",
              "command=register&nick=Skier&pass=fedcba9876543210fedcba9876543210&email=ski@example.org"
              "&firstname=Sk&lastname=Ir&birthyear=1991&fk_country=1&zipcode=1234&male=0&clientedition=full"
              "&language=en&hardwareinfo=&installationid=",
              "df44ffc12c4317f28556e34e6681b8f7"),
}


def fail(text):
    print(text)
    sys.exit(1)


def post(port, path, body):
    """The body of the answer to an HTTP/1.0 POST, sent in one piece as the
    game's transports send it."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall(b"POST %s HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           b"Content-Length: %d\r\n\r\n%s" % (path.encode(), len(body), body))
        answer = b""
        while True:
            piece = connection.recv(65536)
            if not piece:
                break
            answer += piece
    head, _, rest = answer.partition(b"\r\n\r\n")
    if not head.startswith(b"HTTP/1.0 200") and not head.startswith(b"HTTP/1.1 200"):
        fail("%s answered %r" % (path, head))
    return rest


def six_bits(data):
    text, bits, held = "", 0, 0
    for byte in data:
        bits = (bits << 8 | byte) & 0xFFFF
        held += 8
        while held >= 6:
            held -= 6
            text += SIX_BITS[bits >> held & 63]
    if held:
        text += SIX_BITS[bits << (6 - held) & 63]
    return text


class Server:
    def __init__(self, folder, seed):
        self.folder, self.seed, self.process = folder, seed, None

    def start(self):
        out = open(os.path.join(self.folder, "stdout"), "w+")
        self.process = subprocess.Popen([PROGRAM, "--port", "0", "--mux-port", "0", "--data",
                                         os.path.join(self.folder, "data"), "--seed", self.seed], stdout=out)
        for _ in range(100):
            out.seek(0)
            text = out.read()
            if re.search(r"^multiplexer on [0-9.]+:\d+$", text, re.M):
                self.port = int(re.search(r"^listening on [0-9.]+:(\d+)", text, re.M).group(1))
                self.mux = int(re.search(r"^multiplexer on [0-9.]+:(\d+)", text, re.M).group(1))
                return
            time.sleep(0.05)
        fail("the server did not start")

    def stop(self):
        self.process.terminate()
        if self.process.wait(timeout=10) != 0:
            fail("the server did not end cleanly")
        self.process = None


class Session:
    """One plain "/mux" session: its packets numbered from 0, the server's
    read as they come."""

    def __init__(self, server):
        self.port = server.mux
        self.sent = 0
        self.received = 0
        opened = post(self.port, "/mux", b"open&199&5")
        if not re.fullmatch(rb"open\d+", opened):
            fail("the mux session did not open")
        self.id = opened[4:].decode()

    def ask(self, line):
        """The answer line to one request and the pushes after it."""
        body = "send&%s&%d&*%s" % (self.id, self.sent, six_bits(line.encode()))
        if post(self.port, "/mux", body.encode()) != b"ok":
            fail("packet not taken: " + line)
        self.sent += 1
        data = post(self.port, "/mux", ("receive&%s&%d&0&0" % (self.id, self.received)).encode())
        if not data.startswith(b"data"):
            fail("receive: %r" % data)
        packets, at = [], 4
        while at < len(data):
            size = data[at] | data[at + 1] << 8
            packets.append(data[at + 2:at + 2 + size].decode())
            at += 2 + size
        self.received += len(packets)
        if not packets or not packets[0].startswith("1"):
            fail("no answer to " + line)
        return packets[0][1:], [p[1:] for p in packets[1:]]

    def login(self, nick):
        answer, pushes = self.ask("command=login&nick=%s&password=%s&edition=full" % (nick, PLAYERS[nick][0]))
        if not answer.startswith("errorcode=0") or not pushes:
            fail("login of %s: %s" % (nick, answer))
        return pushes[0]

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
    folder = tempfile.mkdtemp()
    seed = os.path.join(folder, "seed.txt")
    with open(seed, "w") as f:
        f.write("opponent\tFast\t50000\tfast\nopponent\tSlow\t90000\tslow\n")
    server = Server(folder, seed)
    server.start()
    try:
        for nick, (_, line, digest) in PLAYERS.items():
            if post(server.port, "/qv47/server", ("%s\n%s" % (line, digest)).encode()) != b"register;0\n":
                fail("registration of " + nick)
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
