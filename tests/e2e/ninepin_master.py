#!/usr/bin/python3
"""A 9-pin (RS-422 machine control) master for the end-to-end tests.

It speaks only the wire format: a packet is CMD1 (group in the high nibble,
count of data bytes in the low one), CMD2, the data bytes and a checksum
byte, the low 8 bits of the sum of the others. It reads one request a line
from standard input and writes one answer a line to standard output:

  send HEX        the packet HEX with its checksum added; answers the reply
                  packet ("none" when none came within the late time-out;
                  its " ms=" tells how late it was)
  raw HEX         the bytes HEX as they are; answers every byte that came
                  back within the quiet time ("none" for nothing)
  pause MS        sleeps MS milliseconds; answers "ok"
  echo N          N single bytes sent and each waited for as it comes back
                  (the far end loops the line back); answers the latencies
  latency N HEX   the packet HEX sent N times; answers each reply's latency
                  from the last byte sent to the first byte received

Answers are "HEX" of the received bytes followed by " ms=T" (the time from
the last byte sent to the first byte back, in milliseconds).
"""
import os
import select
import sys
import termios
import time
import tty

REPLY_TIMEOUT = 0.5
# A reply later than that still comes on a loaded machine; "send" waits this
# long for it, so that it is not taken for the next packet's reply.
LATE_TIMEOUT = 5.0
QUIET = 0.15


def checksum(data):
    return sum(data) & 0xFF


def open_line(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[4] = attrs[5] = termios.B38400
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    return fd


def read_exact(fd, n, deadline):
    # Bytes already on the line count even when this process looks late (a
    # loaded machine can hold it past the deadline): the deadline bounds the
    # wait for more, never the taking of what came.
    out = b""
    while len(out) < n:
        left = max(0.0, deadline - time.monotonic())
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            break
        out += os.read(fd, n - len(out))
    return out


def drain(fd):
    while select.select([fd], [], [], 0)[0]:
        os.read(fd, 256)


def read_reply(fd, timeout=REPLY_TIMEOUT):
    """One reply packet: its first byte tells its length."""
    start = time.monotonic()
    first = read_exact(fd, 1, start + timeout)
    if not first:
        return b"", None
    at = time.monotonic()
    rest = read_exact(fd, (first[0] & 0x0F) + 2, at + REPLY_TIMEOUT)
    return first + rest, at


def read_quiet(fd):
    out = b""
    first_at = None
    while True:
        ready, _, _ = select.select([fd], [], [], QUIET)
        if not ready:
            return out, first_at
        chunk = os.read(fd, 256)
        if first_at is None:
            first_at = time.monotonic()
        out += chunk


def answer(data, sent_at, got_at):
    text = data.hex(" ") if data else "none"
    if got_at is not None:
        text += " ms=%.3f" % ((got_at - sent_at) * 1000.0)
    print(text, flush=True)


def main():
    fd = open_line(sys.argv[1])
    drain(fd)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        verb, args = words[0], words[1:]
        if verb == "send":
            packet = bytes(int(b, 16) for b in args)
            packet += bytes([checksum(packet)])
            drain(fd)
            os.write(fd, packet)
            sent = time.monotonic()
            reply, got = read_reply(fd, LATE_TIMEOUT)
            answer(reply, sent, got)
        elif verb == "raw":
            drain(fd)
            os.write(fd, bytes(int(b, 16) for b in args))
            sent = time.monotonic()
            reply, got = read_quiet(fd)
            answer(reply, sent, got)
        elif verb == "pause":
            time.sleep(int(args[0]) / 1000.0)
            print("ok", flush=True)
        elif verb == "echo":
            times = []
            for i in range(int(args[0])):
                byte = bytes([0x20 + i % 64])
                os.write(fd, byte)
                sent = time.monotonic()
                back, got = read_exact(fd, 1, sent + REPLY_TIMEOUT), time.monotonic()
                times.append("%.3f" % ((got - sent) * 1000.0) if back == byte else "lost")
            print(" ".join(times), flush=True)
        elif verb == "latency":
            packet = bytes(int(b, 16) for b in args[1:])
            packet += bytes([checksum(packet)])
            times = []
            for _ in range(int(args[0])):
                drain(fd)
                os.write(fd, packet)
                termios.tcdrain(fd)
                sent = time.monotonic()
                reply, got = read_reply(fd)
                times.append("%.3f" % ((got - sent) * 1000.0) if got is not None else "lost")
            print(" ".join(times), flush=True)
        else:
            print("unknown request", flush=True)


if __name__ == "__main__":
    main()
