"""What the tests' loopback FTP servers share: serving on 127.0.0.1 and
telling the test the port once the server listens."""
import os
import threading

from pyftpdlib.servers import FTPServer


def serve(handler, port_file):
    """Serves handler's class on 127.0.0.1 at the port FTP_TEST_PORT names
    (a server started again on the port of an earlier one), else at one the
    kernel chooses; writes the port to port_file once it listens (renamed
    into place whole). Ends by itself after 120 seconds."""
    server = FTPServer(("127.0.0.1", int(os.environ.get("FTP_TEST_PORT", "0"))), handler)
    port = server.socket.getsockname()[1]
    with open(port_file + ".tmp", "w") as f:
        f.write("%d\n" % port)
    os.rename(port_file + ".tmp", port_file)

    threading.Timer(120, lambda: os._exit(0)).start()
    server.serve_forever(timeout=0.5)
