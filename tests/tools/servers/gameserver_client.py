"""What the game server program's Python checks share: the registrations of
two players, the program started on free ports with a data folder and a
seed, and plain "/mux" sessions over HTTP as the game's transport speaks
them.
"""
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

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
    """The body of the answer to an HTTP/1.0 POST from the source address,
    sent in one piece as the game's transports send it; None when the
    connection closes unanswered."""
    with socket.create_connection(("127.0.0.1", port), timeout=30, source_address=(source, 0)) as connection:
        connection.sendall(b"POST %s HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           b"Content-Length: %d\r\n\r\n%s" % (path.encode(), len(body), body))
        answer = b""
        while True:
            piece = connection.recv(65536)
            if not piece:
                break
            answer += piece
    if not answer:
        return None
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
    """The program on free ports, its database in the folder's "data"."""

    def __init__(self, program, folder, seed):
        self.program, self.folder, self.seed, self.process = program, folder, seed, None

    def start(self):
        out = open(os.path.join(self.folder, "stdout"), "w+")
        self.process = subprocess.Popen([self.program, "--port", "0", "--mux-port", "0", "--data",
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
        """The update the login pushes."""
        answer, pushes = self.ask("command=login&nick=%s&password=%s&edition=full" % (nick, PLAYERS[nick][0]))
        if not answer.startswith("errorcode=0") or not pushes:
            fail("login of %s: %s" % (nick, answer))
        return pushes[0]


def started_with_players(program):
    """A folder of its own, the program started there with two waiting cash
    opponents (Fast, 50 s, and Slow, 90 s) in its seed, and both players
    registered."""
    folder = tempfile.mkdtemp()
    seed = os.path.join(folder, "seed.txt")
    with open(seed, "w") as f:
        f.write("opponent\tFast\t50000\tfast\nopponent\tSlow\t90000\tslow\n")
    server = Server(program, folder, seed)
    server.start()
    for nick, (_, line, digest) in PLAYERS.items():
        if post(server.port, "/qv47/server", ("%s\n%s" % (line, digest)).encode()) != b"register;0\n":
            server.process.kill()
            fail("registration of " + nick)
    return folder, server
