#!/usr/bin/env python3
"""The game server program's multiplexer port and batch port as a hostile
client meets them: no session of another player can be ended, emptied or
played on; full connection tables let an honest client in; a client that
never says what it received loses its session instead of growing the
server; a database held by another process keeps a second player's
answers waiting for nothing.

Usage: gameserver_mux.py GAMESERVER
"""
import os
import re
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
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


def post(port, path, body, source="127.0.0.1"):
    """The body of the answer to an HTTP/1.0 POST from the source address;
    None when the connection closes unanswered."""
    with socket.create_connection(("127.0.0.1", port), timeout=30, source_address=(source, 0)) as connection:
        connection.sendall(b"POST %s HTTP/1.0\r\nContent-Length: %d\r\n\r\n%s" % (path.encode(), len(body), body))
        answer = b""
        while True:
            piece = connection.recv(65536)
            if not piece:
                break
            answer += piece
    if not answer:
        return None
    head, _, rest = answer.partition(b"\r\n\r\n")
    if not head.startswith(b"HTTP/1.0 200"):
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
        out = open(os.path.join(folder, "stdout"), "w+")
        self.process = subprocess.Popen([PROGRAM, "--port", "0", "--mux-port", "0", "--data",
                                         os.path.join(folder, "data"), "--seed", seed], stdout=out)
        for _ in range(100):
            out.seek(0)
            text = out.read()
            if re.search(r"^multiplexer on [0-9.]+:\d+$", text, re.M):
                self.port = int(re.search(r"^listening on [0-9.]+:(\d+)", text, re.M).group(1))
                self.mux = int(re.search(r"^multiplexer on [0-9.]+:(\d+)", text, re.M).group(1))
                return
            time.sleep(0.05)
        fail("the server did not start")


class Session:
    """One plain "/mux" session: its packets numbered from 0."""

    def __init__(self, server):
        self.port = server.mux
        self.sent = 0
        self.received = 0
        opened = post(self.port, "/mux", b"open&199&5")
        if not opened or not re.fullmatch(rb"open\d+", opened):
            fail("the mux session did not open: %r" % opened)
        self.id = opened[4:].decode()

    def send(self, line):
        body = "send&%s&%d&*%s" % (self.id, self.sent, six_bits(line.encode()))
        answer = post(self.port, "/mux", body.encode())
        self.sent += 1
        return answer

    def receive(self):
        data = post(self.port, "/mux", ("receive&%s&%d&0&0" % (self.id, self.received)).encode())
        if not data or not data.startswith(b"data"):
            return None
        packets, at = [], 4
        while at < len(data):
            size = data[at] | data[at + 1] << 8
            packets.append(data[at + 2:at + 2 + size].decode())
            at += 2 + size
        self.received += len(packets)
        return packets

    def ask(self, line):
        """The answer line to one request and the pushes after it."""
        if self.send(line) != b"ok":
            fail("packet not taken: " + line)
        packets = self.receive()
        if not packets or not packets[0].startswith("1"):
            fail("no answer to %s: %s" % (line, packets))
        return packets[0][1:], [p[1:] for p in packets[1:]]

    def login(self, nick):
        answer, _ = self.ask("command=login&nick=%s&password=%s&edition=full" % (nick, PLAYERS[nick][0]))
        if not answer.startswith("errorcode=0"):
            fail("login of %s: %s" % (nick, answer))


def others_sessions(server):
    """Curler's session and a thief's beside it: every request the thief
    makes on ids next to its own or to Curler's is refused, and Curler's
    session keeps its packets and answers."""
    curler = Session(server)
    curler.login("Curler")
    thief = Session(server)
    mine, his = int(thief.id), int(curler.id)
    if abs(mine - his) < 1000:
        fail("session ids %d and %d lie next to each other" % (his, mine))
    # (From an address of its own: a client's misses count against its
    # address.)
    for guess in (mine - 1, mine + 1, his - 1, his + 1):
        for body in ("close&%d" % guess, "receive&%d&5&1&1" % guess,
                     "send&%d&0&*%s" % (guess, six_bits(b"command=acquiregame&ante=0&mode=0&acquireid=1"))):
            if post(server.mux, "/mux", body.encode(), "127.0.0.2") != b"error":
                fail("a request on a session not opened was taken: " + body)
    answer, _ = curler.ask("command=getgame&gameid=1")
    if not answer.startswith("errorcode=1"):
        fail("Curler's session after the thief's requests: " + answer)
    # A client that names unknown sessions again and again is dropped for
    # a while, even on its own session; Curler (another address) goes on.
    guesser = post(server.mux, "/mux", b"open&199&5", "127.0.0.3")[4:].decode()
    for guess in range(16):
        post(server.mux, "/mux", ("close&%d" % (mine + 3 + guess)).encode(), "127.0.0.3")
    if post(server.mux, "/mux", ("receive&%s&0&1&1" % guesser).encode(), "127.0.0.3") is not None:
        fail("a guessing client is still answered")
    answer, _ = curler.ask("command=getgame&gameid=1")
    if not answer.startswith("errorcode=1"):
        fail("Curler's session beside a guessing client: " + answer)
    return curler


def full_tables(server):
    """128 silent connections to the batch port and 65 to the multiplexer:
    an honest request on each is answered."""
    silent = []
    for port, count in ((server.port, 128), (server.mux, 65)):
        for _ in range(count):
            silent.append(socket.create_connection(("127.0.0.1", port), timeout=10))
    time.sleep(0.5)
    line, digest = PLAYERS["Curler"][1:]
    answer = post(server.port, "/qv47/server", ("%s\n%s" % (line, digest)).encode())
    if not answer or not answer.startswith(b"register;"):
        fail("a registration beside 128 silent connections: %r" % answer)
    Session(server)
    for connection in silent:
        connection.close()


def unacknowledged(server):
    """A client that never says what it received: once the answers waiting
    for it pass the bound its session ends."""
    greedy = Session(server)
    batch = "\n".join(["command=nothing"] * 1500)
    for number in range(100):
        if greedy.send(batch) != b"ok":
            if number < 10:
                fail("the session ended after only %d batches" % number)
            return
    fail("the answers waiting for a client that never receives are not bounded")


def locked_database(server, folder, curler):
    """Another process holds the database: Curler's game offer waits for
    it, while Skier's questions are answered meanwhile."""
    skier = Session(server)
    skier.login("Skier")
    reader = sqlite3.connect(os.path.join(folder, "data", "gameserver.sqlite"), isolation_level=None)
    reader.execute("BEGIN")
    reader.execute("SELECT count(*) FROM cash_accounts").fetchall()
    result = {}
    writer = threading.Thread(target=lambda: result.setdefault(
        "answer", curler.ask("command=acquiregame&ante=0&mode=0&acquireid=1")))
    writer.start()
    # (The server waits 2 s for the database: Skier asks once, at once.)
    time.sleep(0.2)
    answer, _ = skier.ask("command=getgame&gameid=1")
    if not answer.startswith("errorcode=1&errormessage="):
        fail("Skier's question beside a locked database: " + answer)
    if not writer.is_alive():
        fail("the game offer did not wait for the database: %s" % result)
    reader.execute("ROLLBACK")
    reader.close()
    writer.join()
    answer = result["answer"][0]
    if not answer.startswith("errorcode="):
        fail("the game offer's answer: " + answer)


def main():
    folder = tempfile.mkdtemp()
    seed = os.path.join(folder, "seed.txt")
    with open(seed, "w") as f:
        f.write("opponent\tFast\t50000\tfast\nopponent\tSlow\t90000\tslow\n")
    server = Server(folder, seed)
    try:
        for nick, (_, line, digest) in PLAYERS.items():
            if post(server.port, "/qv47/server", ("%s\n%s" % (line, digest)).encode()) != b"register;0\n":
                fail("registration of " + nick)
        curler = others_sessions(server)
        full_tables(server)
        unacknowledged(server)
        locked_database(server, folder, curler)
        server.process.terminate()
        if server.process.wait(timeout=10) != 0:
            fail("the server did not end cleanly")
    finally:
        if server.process.poll() is None:
            server.process.kill()
            server.process.wait()
        subprocess.run(["rm", "-rf", folder])
    print("ok")


main()
