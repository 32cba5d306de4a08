#!/usr/bin/python3
"""A loopback FTP server for the archiver's FTP medium tests.

Usage: ftp_archive_server.py ROOT PORTFILE USER PASSWORD [RULE ...]

Serves ROOT to USER on 127.0.0.1 at a port the kernel chooses (or the port
FTP_TEST_PORT names, for a server started again) and writes that port to
PORTFILE once it listens. Each RULE is "drop=TEXT", "short=TEXT" or
"die=TEXT" for a store whose path holds TEXT, once 40000 bytes of it
have arrived: drop closes its connection (control and data, no reply), as a
server that goes away in the middle of a transfer, while the server keeps
serving others; short keeps nothing more of the file and still answers
that it was stored, as a server that lost what it was sent; die ends the
server at once, as a server killed in the middle of a backup. The test that
starts it ends it; it ends by itself after 120 seconds.
"""
import os
import socket
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler

# The listening and the port file as the client tests' server has them (no
# compiled copy left in the source tree).
sys.dont_write_bytecode = True
sys.path.insert(
    0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support")
)
from ftp_test_server import serve  # noqa: E402

AFTER = 40000
RULES = [arg.split("=", 1) for arg in sys.argv[5:]]


def rule_for(name):
    path = name.replace(os.sep, "/")
    for kind, text in RULES:
        if text in path:
            return kind
    return None


class RuledDTPHandler(DTPHandler):
    def handle_read(self):
        kind = None
        if self.receive and self.file_obj is not None:
            kind = rule_for(self.file_obj.name)
        if kind is None or self.tot_bytes_received < AFTER:
            super().handle_read()
            return
        if kind == "die":
            os._exit(9)
        if kind == "drop":
            self._resp = None
            self.cmd_channel.close()
            return
        # short: read on, keep nothing.
        try:
            chunk = self.recv(self.ac_in_buffer_size)
        except socket.error:
            self.handle_error()
            return
        self.tot_bytes_received += len(chunk)
        if not chunk:
            self.transfer_finished = True

    handle_read_event = handle_read  # the loop calls this name


class Handler(FTPHandler):
    dtp_handler = RuledDTPHandler
    auth_failed_timeout = 0


def main():
    root, port_file, user, password = sys.argv[1:5]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    serve(Handler, port_file)


if __name__ == "__main__":
    main()
