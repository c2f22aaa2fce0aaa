#!/usr/bin/env python3
"""HTTP peers for the HTTP client's tests, on 127.0.0.1 and a port the system chooses.

  http_peer.py serve DIR   python's own http.server serving the files of DIR (requests may name
                           an absolute URL); prints "PORT <n>", ends when stdin closes.
  http_peer.py script      a scripted peer that sends exactly the bytes the test asks for, when it
                           asks, so that a reply can be cut into segments at chosen places.
                           Prints "PORT <n>", then reads one command per line from stdin:
                             accept      wait for a connection, read the request up to its empty
                                         line, print "REQUEST <request line>"
                             send <hex>  send these bytes, print "SENT"
                             close       close the connection, print "CLOSED"
                             use <n>     make the n-th accepted connection (from 0) the one that
                                         send and close act on, print "USING <n>"
                             reset       wait for a connection and reset it at once, without
                                         reading anything, print "RESET"
                           and ends when stdin closes. Several connections may be open at
                           once; the last one accepted is used until "use" names another.
                           A connection accepted and never sent to is a server that never
                           answers; "send" in pieces is a server that trickles.
"""
import http.server
import socket
import struct
import sys
import threading
import urllib.parse


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def translate_path(self, path):
        # An absolute URL in the request line names the file by its path.
        parts = urllib.parse.urlsplit(path)
        if parts.scheme:
            path = parts.path or "/"
        return super().translate_path(path)

    def log_message(self, format, *args):
        pass


def serve(directory):
    def make(*args, **kwargs):
        return Handler(*args, directory=directory, **kwargs)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    say("PORT %d" % server.server_address[1])
    sys.stdin.read()
    server.shutdown()
    server.server_close()


def script():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    say("PORT %d" % listener.getsockname()[1])
    conn = None
    accepted = []
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "accept":
            conn, _ = listener.accept()
            accepted.append(conn)
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                request += chunk
            say("REQUEST " + request.split(b"\r\n", 1)[0].decode("latin-1"))
        elif words[0] == "send":
            conn.sendall(bytes.fromhex(words[1]) if len(words) > 1 else b"")
            say("SENT")
        elif words[0] == "reset":
            victim, _ = listener.accept()
            victim.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            victim.close()
            say("RESET")
        elif words[0] == "close":
            conn.close()
            conn = None
            say("CLOSED")
        elif words[0] == "use":
            conn = accepted[int(words[1])]
            say("USING %s" % words[1])
    for c in accepted:
        c.close()
    listener.close()


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "serve":
        serve(sys.argv[2])
    elif len(sys.argv) >= 2 and sys.argv[1] == "script":
        script()
    else:
        sys.exit(__doc__)
