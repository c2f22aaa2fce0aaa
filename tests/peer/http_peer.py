#!/usr/bin/env python3
"""HTTP peers for the HTTP client's tests, on 127.0.0.1 and a port the system chooses.

  http_peer.py serve DIR   python's own http.server serving the files of DIR (requests may name
                           an absolute URL); prints "PORT <n>", ends when stdin closes. A form's
                           answer: a POST to any path, or a GET of /answer with a query, is
                           answered with a page that lists the fields it received (multipart
                           parts, or the query's pairs split at ";" and "&"), and the peer
                           prints "FORM <method> <path> <fields as name=value joined by ;>".
  http_peer.py script      a scripted peer that sends exactly the bytes the test asks for, when it
                           asks, so that a reply can be cut into segments at chosen places.
                           Prints "PORT <n>", then reads one command per line from stdin:
                             accept      wait for a connection, read the request up to its empty
                                         line, print "REQUEST <request line>"
                             body        read the body of the accepted request (its
                                         Content-Length), print "BODY <hex of the whole request>"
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
import re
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

    def answer(self, method, path, fields):
        say("FORM %s %s %s" % (method, path, ";".join("%s=%s" % f for f in fields)))
        items = "".join("<P>%s = %s\n" % (n, v) for n, v in fields)
        page = ("<HTML><BODY BGCOLOR=#203060 TEXT=#ffff00><H2>Answer</H2><P>%s %s\n%s</BODY></HTML>"
                % (method, path, items)).encode("latin-1")
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        if parts.path == "/answer" and parts.query:
            fields = [tuple(urllib.parse.unquote_plus(x) for x in (p.split("=", 1) + [""])[:2])
                      for p in re.split("[;&]", parts.query) if p]
            return self.answer("GET", parts.path, fields)
        return super().do_GET()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("latin-1")
        # The client's parts: a separator line, "Content-Disposition: form-data; name=NAME", an
        # empty line and the value, lines ended by a line feed (a carriage return is allowed).
        fields = re.findall(r'Content-Disposition: form-data; name="?([^"\r\n]*)"?\r?\n\r?\n(.*?)\r?\n--', body, re.S)
        self.answer("POST", urllib.parse.urlsplit(self.path).path, fields)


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
        elif words[0] == "body":
            head, _, rest = request.partition(b"\r\n\r\n")
            match = re.search(rb"(?im)^content-length:\s*(\d+)", head)
            length = int(match.group(1)) if match else 0
            while len(rest) < length:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                rest += chunk
            say("BODY " + (head + b"\r\n\r\n" + rest).hex())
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
