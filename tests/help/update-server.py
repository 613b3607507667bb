#!/usr/bin/env python3
"""A stand-in update server for the update check's tests: HTTPS on 127.0.0.1 with a certificate
the test made, serving the reply file of its folder, re-read at every request.

    update-server.py FOLDER   (FOLDER holds server.pem, server.key and reply.json; the server
                               writes its port to FOLDER/port once it listens)

    /ok/version        200, the reply
    /missing/version   404, the same reply as its body
    /hop/version       302 to https://127.0.0.1:<port>/ok/version (one hop on the same server)
    /relative/version  302 to /hop/version (two hops, the first a path)
    /plain/version     302 to http://127.0.0.1:<other port>/ok/version, where a plain HTTP
                       server of the same routes answers (leaves https)
    /loop/version      302 to itself (more hops than any client follows)
    /large/version     200, the reply padded with blanks beyond 64 KiB
"""
import http.server
import os
import ssl
import sys
import threading

folder = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def send(self, status, body=b"", location=None):
        self.send_response(status)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with open(os.path.join(folder, "reply.json"), "rb") as f:
            reply = f.read()
        here = "https://127.0.0.1:%d" % self.server.server_address[1]
        routes = {
            "/ok/version": lambda: self.send(200, reply),
            "/missing/version": lambda: self.send(404, reply),
            "/hop/version": lambda: self.send(302, location=here + "/ok/version"),
            "/relative/version": lambda: self.send(302, location="/hop/version"),
            "/plain/version": lambda: self.send(302, location="http://127.0.0.1:%d/ok/version" % plain.server_address[1]),
            "/loop/version": lambda: self.send(302, location=here + "/loop/version"),
            "/large/version": lambda: self.send(200, reply + b" " * (64 * 1024)),
        }
        routes.get(self.path, lambda: self.send(404, b"{}"))()

    def log_message(self, *args):
        pass


plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=plain.serve_forever, daemon=True).start()

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
