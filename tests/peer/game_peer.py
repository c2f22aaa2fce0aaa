#!/usr/bin/env python3
"""A scripted game server for the client's tests: the manager and the region servers on
127.0.0.1, speaking the links' wire format (a 4-byte big-endian length, then the message). Once
the test gives a link its key, the peer opens what the client sends on it, as the servers do:
the client seals what it sends after its log-in, and the servers answer in clear.

  game_peer.py [BLOWFISH-TABLE]

BLOWFISH-TABLE is the cipher's initial table, src/shared_network/blowfish_pi.inc (the default
is found from this file's place). The peer checks its cipher against published test vectors
before it answers anything and ends with "BLOWFISH BAD" when they fail.

It starts two listeners and prints "PORTS <manager port> <region port>". Each listener holds at
most one accepted link; LINK is the listener's name ("manager", "region", or one made by
"listen"). Then it reads one command per line from stdin and answers one line:

  listen LINK          another listener (a second region server): "LISTENING LINK <port>"
  accept LINK [MS]     waits up to MS ms (30 s) for the client to connect: "ACCEPTED LINK" (or "TIMEOUT LINK")
  expect LINK [MS]     reads one message (opened when the link is keyed):
                       "GOT LINK <hex>", "EOF LINK" when the client closed the link,
                       "BAD LINK" when a sealed message does not open, "TIMEOUT LINK"
  quiet LINK MS        "QUIET LINK" when nothing arrives within MS ms, else as expect
  send LINK HEX        frames one message, in clear: "SENT LINK"
  raw LINK HEX         writes the bytes as they stand: "SENT LINK"
  key LINK HEX         opens what arrives on the link from here on: "KEYED LINK"
  unkey LINK           back to clear: "UNKEYED LINK"
  close LINK           closes the accepted link: "CLOSED LINK"
  reset LINK           resets the accepted link: "RESET LINK"
  play FILE            runs the commands of FILE in order, printing each answer

and ends when stdin closes. An exchange is scripted by writing these lines in order; later
messages of a session are added the same way, message by message.
"""
import os
import re
import select
import socket
import struct
import sys

FILLER = b"KorvanLinkPaddingFiller!"
MAX_MESSAGE = 0x800000


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Blowfish:
    """The cipher with the standard key schedule; blocks are two big-endian 32-bit halves."""

    initial = None

    @classmethod
    def load_table(cls, path):
        with open(path) as f:
            words = [int(w, 16) for w in re.findall(r"0x([0-9A-Fa-f]{8})", f.read())]
        if len(words) != 18 + 4 * 256:
            raise ValueError("the cipher table holds %d words" % len(words))
        cls.initial = words

    def __init__(self, key):
        words = Blowfish.initial
        self.p = list(words[:18])
        self.s = [list(words[18 + 256 * i:18 + 256 * (i + 1)]) for i in range(4)]
        if key:
            j = 0
            for i in range(18):
                word = 0
                for _ in range(4):
                    word = (word << 8) | key[j]
                    j = (j + 1) % len(key)
                self.p[i] ^= word
        l = r = 0
        for i in range(0, 18, 2):
            l, r = self._encipher(l, r)
            self.p[i], self.p[i + 1] = l, r
        for box in self.s:
            for i in range(0, 256, 2):
                l, r = self._encipher(l, r)
                box[i], box[i + 1] = l, r

    def _f(self, x):
        s = self.s
        sum_ab = (s[0][x >> 24] + s[1][(x >> 16) & 255]) & 0xFFFFFFFF
        return ((sum_ab ^ s[2][(x >> 8) & 255]) + s[3][x & 255]) & 0xFFFFFFFF

    def _encipher(self, l, r):
        p = self.p
        for i in range(0, 16, 2):
            l ^= p[i]
            r ^= self._f(l)
            r ^= p[i + 1]
            l ^= self._f(r)
        l ^= p[16]
        r ^= p[17]
        return r, l

    def _decipher(self, l, r):
        p = self.p
        for i in range(17, 1, -2):
            l ^= p[i]
            r ^= self._f(l)
            r ^= p[i - 1]
            l ^= self._f(r)
        l ^= p[1]
        r ^= p[0]
        return r, l

    def encrypt(self, block):
        l, r = struct.unpack(">II", block)
        return struct.pack(">II", *self._encipher(l, r))

    def decrypt(self, block):
        l, r = struct.unpack(">II", block)
        return struct.pack(">II", *self._decipher(l, r))


# Published electronic-codebook vectors (key, clear, sealed), the ones the client's own tests use.
VECTORS = [
    ("0000000000000000", "0000000000000000", "4EF997456198DD78"),
    ("FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"),
    ("3000000000000000", "1000000000000001", "7D856F9A613063F2"),
    ("0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"),
    ("FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"),
]


def cipher_works():
    for key, clear, sealed in VECTORS:
        cipher = Blowfish(bytes.fromhex(key))
        if cipher.encrypt(bytes.fromhex(clear)) != bytes.fromhex(sealed):
            return False
        if cipher.decrypt(bytes.fromhex(sealed)) != bytes.fromhex(clear):
            return False
    return True


class Seal:
    """Opens what the client sealed on one link, message by message in sending order."""

    def __init__(self, key):
        self.cipher = Blowfish(key)
        self.receive_sequence = 0

    def open(self, sealed):
        if len(sealed) < 8 or len(sealed) % 8 != 0:
            return None
        trailer = self.cipher.decrypt(sealed[-8:])
        sequence = trailer[1] | (trailer[2] << 8) | (trailer[3] << 16)
        if sequence != self.receive_sequence:
            return None
        self.receive_sequence = (sequence + 1) & 0xFFFFFF
        clear = b"".join(self.cipher.decrypt(sealed[i:i + 8]) for i in range(0, len(sealed) - 8, 8))
        n = len(clear) - trailer[0]
        if n < 0:
            return None
        body = clear[:n]
        check = bytearray(trailer[4:8])
        for i, b in enumerate(body):
            check[i % 4] ^= b
        return body if not any(check) else None


class Link:
    def __init__(self, name):
        self.name = name
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.conn = None
        self.seal = None
        self.pending = b""

    def drop(self):
        if self.conn:
            self.conn.close()
        self.conn = None
        self.seal = None
        self.pending = b""

    def accept(self, timeout):
        ready, _, _ = select.select([self.listener], [], [], timeout)
        if not ready:
            return False
        self.drop()
        self.conn, _ = self.listener.accept()
        self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return True

    def _fill(self, size, timeout):
        """Reads until `size` bytes are pending: True, None on end of stream, False on time-out."""
        while len(self.pending) < size:
            ready, _, _ = select.select([self.conn], [], [], timeout)
            if not ready:
                return False
            try:
                chunk = self.conn.recv(65536)
            except ConnectionResetError:
                chunk = b""
            if not chunk:
                return None
            self.pending += chunk
        return True

    def expect(self, timeout):
        if not self.conn:
            return "EOF %s" % self.name
        for size in (4, None):
            if size is None:
                size = 4 + struct.unpack(">I", self.pending[:4])[0]
                if size <= 4 or size - 4 >= MAX_MESSAGE:
                    return "BAD %s" % self.name
            got = self._fill(size, timeout)
            if got is None:
                return "EOF %s" % self.name
            if got is False:
                return "TIMEOUT %s" % self.name
        body = self.pending[4:size]
        self.pending = self.pending[size:]
        if self.seal:
            body = self.seal.open(body)
            if body is None:
                return "BAD %s" % self.name
        return "GOT %s %s" % (self.name, body.hex())

    def send(self, body, framed=True):
        if framed:
            body = struct.pack(">I", len(body)) + body
        self.conn.sendall(body)

    def reset(self):
        if self.conn:
            self.conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.drop()


def run(lines, links):
    for line in lines:
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        command, args = words[0], words[1:]
        if command == "play":
            with open(args[0]) as f:
                run(f.read().splitlines(), links)
            continue
        if command == "listen":
            links[args[0]] = Link(args[0])
            say("LISTENING %s %d" % (args[0], links[args[0]].port))
            continue
        link = links.get(args[0]) if args else None
        if link is None:
            say("ERROR unknown link in: %s" % line.strip())
            continue
        if command == "accept":
            limit = int(args[1]) / 1000 if len(args) > 1 else 30
            say(("ACCEPTED %s" if link.accept(limit) else "TIMEOUT %s") % link.name)
        elif command == "expect":
            say(link.expect(int(args[1]) / 1000 if len(args) > 1 else 10))
        elif command == "quiet":
            answer = link.expect(int(args[1]) / 1000)
            say("QUIET %s" % link.name if answer.startswith("TIMEOUT") else answer)
        elif command in ("send", "raw"):
            link.send(bytes.fromhex(args[1]) if len(args) > 1 else b"", framed=(command == "send"))
            say("SENT %s" % link.name)
        elif command == "key":
            link.seal = Seal(bytes.fromhex(args[1]))
            say("KEYED %s" % link.name)
        elif command == "unkey":
            link.seal = None
            say("UNKEYED %s" % link.name)
        elif command == "close":
            link.drop()
            say("CLOSED %s" % link.name)
        elif command == "reset":
            link.reset()
            say("RESET %s" % link.name)
        else:
            say("ERROR unknown command: %s" % line.strip())


def main():
    table = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "shared_network", "blowfish_pi.inc")
    Blowfish.load_table(table)
    if not cipher_works():
        say("BLOWFISH BAD")
        return 1
    links = {"manager": Link("manager"), "region": Link("region")}
    say("PORTS %d %d" % (links["manager"].port, links["region"].port))
    run(sys.stdin, links)
    for link in links.values():
        link.drop()
        link.listener.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
