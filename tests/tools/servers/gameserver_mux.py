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
import socket
import sqlite3
import subprocess
import sys
import threading
import time

from gameserver_client import PLAYERS, Session, fail, post, six_bits, started_with_players

PROGRAM = sys.argv[1]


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
    # A client that names unknown sessions again and again has its misses
    # refused for a while, not its own session's requests; Curler goes on.
    guesser = post(server.mux, "/mux", b"open&199&5", "127.0.0.3")[4:].decode()
    for guess in range(16):
        post(server.mux, "/mux", ("close&%d" % (mine + 3 + guess)).encode(), "127.0.0.3")
    if post(server.mux, "/mux", ("close&%d" % (mine + 100)).encode(), "127.0.0.3") is not None:
        fail("a guessing client's misses are still answered")
    if not post(server.mux, "/mux", ("receive&%s&0&1&1" % guesser).encode(), "127.0.0.3").startswith(b"data"):
        fail("a guessing client's own session is not served")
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
    folder, server = started_with_players(PROGRAM)
    try:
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
