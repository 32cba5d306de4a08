#!/usr/bin/python3
"""A loopback FTP server for the FTP client tests.

Usage: ftp_test_server.py ROOT PORTFILE USER PASSWORD [PASVADDRESS]

Serves ROOT to USER, and to anonymous logins, on 127.0.0.1 at a port the
kernel chooses (or FTP_TEST_PORT) and writes that port to PORTFILE once it listens. Stores of a file whose name holds "full"
end with reply 452, of one holding "refused" with 550; a store of a file
whose name holds "nospace" is refused with 452 before any data moves. The
test that starts it ends it; it ends by itself after 120 seconds. With
PASVADDRESS its passive replies name that address instead of its own.
A retrieval of a file whose name holds "held" sends the file's bytes and
then keeps the data connection, and the final reply, while a file named
ROOT.hold (beside ROOT) is there. A LIST while a file named ROOT.nolist is
there is refused with 425, once: the file is removed.
A rename onto a name holding "norename" is refused with 550 unless one of
the two names holds ".old-"; a rename onto a name holding ".old-" of a file
whose name holds "lostrename" is done, and then the server ends without a
reply.
"""
import os
import sys
import threading
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


class TestDTPHandler(DTPHandler):
    def handle_close(self):
        name = self.file_obj.name if self.file_obj is not None else ""
        if self.receive and not self._closed and "full" in os.path.basename(name):
            self.transfer_finished = True
            self._resp = ("452 Insufficient storage space.", lambda *a, **k: None)
            self.close()
            return
        if self.receive and not self._closed and "refused" in os.path.basename(name):
            self.transfer_finished = True
            self._resp = ("550 Not stored.", lambda *a, **k: None)
            self.close()
            return
        super().handle_close()

    def close(self):
        name = self.file_obj.name if self.file_obj is not None else ""
        if (not self.receive and not self._closed and "held" in os.path.basename(name)
                and os.path.exists(HOLD)):
            self.ioloop.call_later(0.01, self.close)
            return
        super().close()


HOLD = ""
NOLIST = ""


class TestHandler(FTPHandler):
    dtp_handler = TestDTPHandler
    auth_failed_timeout = 0

    def ftp_STOR(self, file, mode="w"):
        if "nospace" in os.path.basename(file):
            self.respond("452 Insufficient storage space.")
            return
        return super().ftp_STOR(file, mode)

    def ftp_RNTO(self, path):
        source = os.path.basename(self._rnfr or "")
        name = os.path.basename(path)
        if "norename" in name and ".old-" not in name and ".old-" not in source:
            self._rnfr = None
            self.respond("550 Not renamed.")
            return
        if "lostrename" in source and ".old-" in name:
            os.rename(self._rnfr, path)
            os._exit(0)
        return super().ftp_RNTO(path)

    def ftp_LIST(self, path):
        if os.path.exists(NOLIST):
            os.remove(NOLIST)
            self.respond("425 Can't open data connection.")
            return
        return super().ftp_LIST(path)


def serve(handler, port_file):
    """Serves on 127.0.0.1 with the handler, at a port the kernel chooses
    (FTP_TEST_PORT: a server started again on the port of an earlier one),
    written to port_file once it listens; ends by itself after 120 s."""
    server = FTPServer(("127.0.0.1", int(os.environ.get("FTP_TEST_PORT", "0"))), handler)
    port = server.socket.getsockname()[1]
    with open(port_file + ".tmp", "w") as f:
        f.write("%d\n" % port)
    os.rename(port_file + ".tmp", port_file)

    threading.Timer(120, lambda: os._exit(0)).start()
    server.serve_forever(timeout=0.5)


def main():
    global HOLD, NOLIST
    root, port_file, user, password = sys.argv[1:5]
    HOLD = os.path.normpath(root) + ".hold"
    NOLIST = os.path.normpath(root) + ".nolist"
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # write access for anonymous: a test server
        authorizer.add_anonymous(root, perm="elradfmwMT")
    TestHandler.authorizer = authorizer
    if len(sys.argv) > 5:
        TestHandler.masquerade_address = sys.argv[5]
    serve(TestHandler, port_file)


if __name__ == "__main__":
    main()
