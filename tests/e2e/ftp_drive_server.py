#!/usr/bin/python3
"""The network drive's FTP server for the recorder sessions.

Usage: ftp_drive_server.py ROOT PORT PORTFILE USER [RATE]

Serves ROOT to USER alone on 127.0.0.1:PORT (0: a port the kernel
chooses). The password is the first line of standard input, never an
argument (the sessions look for it in every process's command line). Once
it listens it writes its port to PORTFILE. RATE, when given, caps each
transfer at that many bytes a second, so that a session can stop the
server in the middle of one. It ends when its standard input closes (the
session that started it went away) or when it is killed.
"""
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, port, port_file, user = sys.argv[1:5]
    password = sys.stdin.readline().rstrip("\n")
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    FTPHandler.authorizer = authorizer
    FTPHandler.auth_failed_timeout = 0
    if len(sys.argv) > 5:
        ThrottledDTPHandler.read_limit = int(sys.argv[5])
        ThrottledDTPHandler.write_limit = int(sys.argv[5])
        FTPHandler.dtp_handler = ThrottledDTPHandler
    server = FTPServer(("127.0.0.1", int(port)), FTPHandler)
    with open(port_file + ".tmp", "w") as f:
        f.write("%d\n" % server.socket.getsockname()[1])
    os.rename(port_file + ".tmp", port_file)

    def watch():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
    server.serve_forever(timeout=0.5)


if __name__ == "__main__":
    main()
