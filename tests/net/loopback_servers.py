#!/usr/bin/python3
# Loopback HTTP and FTP servers for the download tests, on free ports of
# 127.0.0.1. Writes "HTTP_PORT FTP_PORT" to PORT_FILE once both listen and
# serves until killed.
#   loopback_servers.py PORT_FILE FTP_ROOT
# HTTP paths: /agent answers the request's User-Agent; /bytes/N answers N
# bytes of the pattern (i * 7 + 3) & 255; /short announces 1000 bytes and
# sends 100 before closing; anything else is 404. FTP: anonymous reads
# FTP_ROOT; the user "halcyra" has the password "secret".
import http.server
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def pattern(n):
    return bytes((i * 7 + 3) & 255 for i in range(n))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, body, announced=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body) if announced is None else announced))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        if self.path == "/agent":
            self.answer(200, self.headers.get("User-Agent", "").encode())
        elif self.path.startswith("/bytes/") and self.path[7:].isdigit():
            self.answer(200, pattern(int(self.path[7:])))
        elif self.path == "/short":
            self.answer(200, pattern(100), announced=1000)
            self.close_connection = True
        else:
            self.answer(404, b"not here")


def main():
    port_file, ftp_root = sys.argv[1], sys.argv[2]
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(ftp_root)
    authorizer.add_user("halcyra", "secret", ftp_root)
    FTPHandler.authorizer = authorizer
    FTPHandler.banner = "loopback"
    ftpd = FTPServer(("127.0.0.1", 0), FTPHandler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    ports = "%d %d\n" % (httpd.server_address[1], ftpd.socket.getsockname()[1])
    with open(port_file + ".tmp", "w") as f:
        f.write(ports)
    os.replace(port_file + ".tmp", port_file)
    ftpd.serve_forever(handle_exit=False)


if __name__ == "__main__":
    import logging
    logging.basicConfig(level=logging.CRITICAL)
    main()
