#!/usr/bin/python3
# Stand-ins for the element server and the update server on free ports of
# 127.0.0.1: the standard library's static file server over WEB_ROOT and an
# anonymous pyftpdlib server over FTP_ROOT. Writes "HTTP_PORT FTP_PORT" to
# PORT_FILE once both listen and serves until killed.
#   standin_servers.py PORT_FILE WEB_ROOT FTP_ROOT
# Paths under /cut/ serve the same files but close the connection after
# half of the announced body, as a transfer broken off.
import functools
import http.server
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        if not self.path.startswith("/cut/"):
            return super().do_GET()
        path = self.translate_path(self.path[4:])
        if not os.path.isfile(path):
            self.send_error(404)
            return
        body = open(path, "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        self.close_connection = True


def main():
    port_file, web_root, ftp_root = sys.argv[1:4]
    handler = functools.partial(Handler, directory=web_root)
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(ftp_root)
    FTPHandler.authorizer = authorizer
    FTPHandler.banner = "stand-in"
    ftpd = FTPServer(("127.0.0.1", 0), FTPHandler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    with open(port_file + ".tmp", "w") as f:
        f.write("%d %d\n" % (httpd.server_address[1], ftpd.socket.getsockname()[1]))
    os.replace(port_file + ".tmp", port_file)
    ftpd.serve_forever()


if __name__ == "__main__":
    main()
