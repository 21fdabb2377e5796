#!/usr/bin/env python3
"""A TCP relay of the tests' own between the program and a test's database server.

    pg_relay.py TARGET       TARGET: a socket file (the server's .s.PGSQL.<port>) or HOST:PORT

Listens on 127.0.0.1 at a free port of E2E_PORTS (LO-HI or one port, by default 20000-32767:
from a random one of them on, the next whenever one is in use), forwards every connection it
takes to TARGET, and prints "port N" once it listens. Then it reads commands on its standard
input, one a line, and answers each with a line that starts with "ok" once the command has
taken effect:

    delay MS     each piece of data goes on MS milliseconds after it came (both ways)
    stall        nothing goes on, either way, until resume; the connections stay open
    resume       what came meanwhile goes on, and what comes after
    blackhole    from now on what comes is dropped, either way, for good; the connections stay
                 open and nobody is told (a network that died)
    vanish       every connection to TARGET disappears without a word to TARGET (no FIN, no
                 RST: the socket is closed in TCP repair mode, which needs CAP_NET_ADMIN; "error"
                 otherwise), as when the client's machine is gone; the client's side is closed
    trips        "ok trips N": how many times data went to TARGET after TARGET had last sent
                 (round trips), since the last "trips"
    trips-each   "ok trips-each N M ...": the same for each connection, in the order they were
                 opened, since the last "trips-each" (those closed since are left out after)
    connections  "ok connections N": the connections open now

The relay ends when its standard input closes. Only the test's own port and connections are
touched; the machine's network is left as it is.
"""

import asyncio
import errno
import os
import random
import re
import socket
import sys

TCP_REPAIR = 19  # linux/tcp.h


class Relay:
    def __init__(self, target):
        self.target = target
        self.delay = 0.0
        self.flowing = asyncio.Event()
        self.flowing.set()
        self.blackhole = False
        self.trips = 0
        self.last_to_target = False
        self.links = set()
        self.each = []  # each connection's [round trips, data last went to TARGET, open]

    async def open_target(self):
        if ":" in self.target and not self.target.startswith("/"):
            host, port = self.target.rsplit(":", 1)
            return await asyncio.open_connection(host, int(port))
        return await asyncio.open_unix_connection(self.target)

    async def take(self, client_reader, client_writer):
        try:
            target_reader, target_writer = await self.open_target()
        except OSError:
            client_writer.close()
            return
        link = (client_writer, target_writer)
        self.links.add(link)
        own = [0, False, True]
        self.each.append(own)
        try:
            await asyncio.gather(
                self.pump(client_reader, target_writer, to_target=True, own=own),
                self.pump(target_reader, client_writer, to_target=False, own=own),
            )
        finally:
            own[2] = False
            self.links.discard(link)
            for w in link:
                w.close()

    async def pump(self, reader, writer, to_target, own):
        # Each piece goes on in order at its own time: what came, when it may leave.
        queue = asyncio.Queue()

        async def send():
            while True:
                due, data = await queue.get()
                if data is None:
                    break
                wait = due - asyncio.get_running_loop().time()
                if wait > 0:
                    await asyncio.sleep(wait)
                await self.flowing.wait()
                if self.blackhole:
                    continue
                if to_target and not self.last_to_target:
                    self.trips += 1
                self.last_to_target = to_target
                if to_target and not own[1]:
                    own[0] += 1
                own[1] = to_target
                writer.write(data)
                await writer.drain()

        sender = asyncio.ensure_future(send())
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                if self.blackhole:
                    continue
                queue.put_nowait((asyncio.get_running_loop().time() + self.delay, data))
        except (ConnectionError, OSError):
            pass
        queue.put_nowait((0, None))
        try:
            await sender
        except (ConnectionError, OSError):
            pass
        if not self.blackhole:
            try:
                writer.write_eof()
            except (OSError, RuntimeError):
                pass

    def vanish(self):
        for client_writer, target_writer in list(self.links):
            # A socket in repair mode closes without telling the peer.
            try:
                target_writer.get_extra_info("socket").setsockopt(
                    socket.IPPROTO_TCP, TCP_REPAIR, 1)
            except (OSError, AttributeError):
                return False
            target_writer.transport.abort()
            client_writer.transport.abort()
        return True

    def command(self, line):
        words = line.split()
        if not words:
            return "error empty"
        what = words[0]
        if what == "delay" and len(words) == 2:
            self.delay = int(words[1]) / 1000.0
        elif what == "stall":
            self.flowing.clear()
        elif what == "resume":
            self.flowing.set()
        elif what == "blackhole":
            self.blackhole = True
            self.flowing.set()
        elif what == "vanish":
            if not self.vanish():
                return "error vanish needs CAP_NET_ADMIN (TCP repair mode)"
        elif what == "trips":
            trips, self.trips = self.trips, 0
            return "ok trips %d" % trips
        elif what == "trips-each":
            counts = " ".join(str(own[0]) for own in self.each)
            for own in self.each:
                own[0] = 0
            self.each = [own for own in self.each if own[2]]
            return ("ok trips-each " + counts).strip()
        elif what == "connections":
            return "ok connections %d" % len(self.links)
        else:
            return "error unknown command: " + line
        return "ok " + what


def listen_in_test_ports():
    """A socket listening on 127.0.0.1 at a port of E2E_PORTS that it bound itself."""
    ports = os.environ.get("E2E_PORTS") or "20000-32767"
    match = re.fullmatch(r"([0-9]+)(?:-([0-9]+))?", ports)
    lo, hi = (int(match[1]), int(match[2] or match[1])) if match else (0, -1)
    if not 1024 <= lo <= hi <= 65535:
        sys.exit("E2E_PORTS must be LO-HI (e.g. 43000-43999) or one port, within 1024-65535, "
                 "not '%s'" % ports)
    span = hi - lo + 1
    start = random.randrange(span)
    for i in range(span):
        # The protocol named, as asyncio names it: the connections taken then go without
        # Nagle's delay (TCP_NODELAY), as asyncio's own listener's do.
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM, socket.IPPROTO_TCP)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            sock.bind(("127.0.0.1", lo + (start + i) % span))
            sock.listen(64)
            return sock
        except OSError as e:
            sock.close()
            if e.errno != errno.EADDRINUSE:
                raise
    sys.exit("no port of E2E_PORTS=%d-%d was free for the relay" % (lo, hi))


async def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        sys.exit(2)
    relay = Relay(sys.argv[1])
    server = await asyncio.start_server(relay.take, sock=listen_in_test_ports())
    print("port %d" % server.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    commands = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(commands), sys.stdin)
    while True:
        line = await commands.readline()
        if not line:
            break
        print(relay.command(line.decode().strip()), flush=True)
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
