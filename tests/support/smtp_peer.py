#!/usr/bin/python3
"""SMTP peer of the e-mail tests on 127.0.0.1 at a kernel-chosen port.

smtp_peer.py MODE FOLDER PORTFILE
  accept   aiosmtpd takes every message; each is written to FOLDER as
           N.eml, its envelope to N.env ("from", then each recipient)
  refuse   aiosmtpd answers 550 to every recipient
  garbage  a plain socket answers every line with text that is not SMTP
The port is written to PORTFILE once the server listens; SIGTERM ends it.
"""
import os
import signal
import socket
import sys
import threading


def write_port(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, path)


def garbage(portfile):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(5)
    write_port(portfile, s.getsockname()[1])
    while True:
        c, _ = s.accept()
        try:
            c.sendall(b"HELLO THERE this is not mail\r\n")
            c.recv(4096)
            c.sendall(b"WHAT?\r\n")
        except OSError:
            pass
        c.close()


def smtp(mode, folder, portfile):
    from aiosmtpd.controller import Controller

    count = [0]
    lock = threading.Lock()

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, options):
            if mode == "refuse":
                return "550 no such user here"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            with lock:
                count[0] += 1
                n = count[0]
            base = os.path.join(folder, str(n))
            with open(base + ".eml.tmp", "wb") as f:
                f.write(envelope.original_content)
            with open(base + ".env", "w") as f:
                f.write(envelope.mail_from + "\n")
                for r in envelope.rcpt_tos:
                    f.write(r + "\n")
            os.rename(base + ".eml.tmp", base + ".eml")
            return "250 Message accepted"

    # Port 0 is not accepted by the controller's own readiness check, so a
    # free port is found first and handed to it.
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    controller = Controller(Handler(), hostname="127.0.0.1", port=port)
    controller.start()
    write_port(portfile, port)
    signal.sigwait([signal.SIGTERM, signal.SIGINT])
    controller.stop()


def main():
    mode, folder, portfile = sys.argv[1:4]
    signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGTERM, signal.SIGINT])
    if mode == "garbage":
        signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGTERM, signal.SIGINT])
        garbage(portfile)
    else:
        smtp(mode, folder, portfile)


if __name__ == "__main__":
    main()
