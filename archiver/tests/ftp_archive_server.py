#!/usr/bin/python3
"""A loopback FTP server for the archiver's FTP medium tests.

Usage: ftp_archive_server.py ROOT PORTFILE USER PASSWORD [DROP [AFTER]]

Serves ROOT to USER on 127.0.0.1 at a port the kernel chooses and writes
that port to PORTFILE once it listens. With DROP, a store whose path holds
DROP loses its connection (control and data both closed, no reply) once
AFTER bytes (default 40000) of it have arrived, as a server that goes away
in the middle of a transfer; the server itself keeps serving others. The
test that starts it ends it; it ends by itself after 120 seconds.
"""
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

DROP = sys.argv[5] if len(sys.argv) > 5 else ""
AFTER = int(sys.argv[6]) if len(sys.argv) > 6 else 40000


class DroppingDTPHandler(DTPHandler):
    def handle_read(self):
        super().handle_read()
        if (DROP and self.receive and self.file_obj is not None
                and DROP in self.file_obj.name.replace(os.sep, "/")
                and self.tot_bytes_received >= AFTER and not self._closed):
            self._resp = None
            self.cmd_channel.close()

    handle_read_event = handle_read  # the loop calls this name


class Handler(FTPHandler):
    dtp_handler = DroppingDTPHandler
    auth_failed_timeout = 0


def main():
    root, port_file, user, password = sys.argv[1:5]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]
    with open(port_file + ".tmp", "w") as f:
        f.write("%d\n" % port)
    os.rename(port_file + ".tmp", port_file)

    threading.Timer(120, lambda: os._exit(0)).start()
    server.serve_forever(timeout=0.5)


if __name__ == "__main__":
    main()
