#!/usr/bin/python3
"""An outside MIDI program for the end-to-end tests, built on python3-mido's
message classes and Parser alone (no MIDI backend): it opens the recorder's
MIDI line (a pseudo-terminal) in raw mode, sends messages mido builds from
their text form, and parses everything the line brings.

One request a line on standard input, one answer a line on standard output:

  send TEXT     the message mido.parse_string(TEXT) builds, sent whole;
                answers "ok" once the line has taken it
  clear         forgets what was parsed so far; answers "ok"
  take N MS     waits up to MS milliseconds until N quarter frames were
                parsed since the last clear or take, then answers every
                message parsed since then, joined by "|" ("none" for none)

Each parsed message is its mido text without the time field.
"""
import os
import sys
import termios
import threading
import time
import tty

import mido

lock = threading.Condition()
parsed = []


def reader(fd):
    parser = mido.Parser()
    while True:
        try:
            data = os.read(fd, 256)
        except OSError:
            return
        if not data:
            return
        parser.feed(data)
        with lock:
            for message in parser:
                parsed.append(str(message.copy(time=0)).replace(" time=0", ""))
            lock.notify_all()


def quarter_frames():
    return sum(1 for m in parsed if m.startswith("quarter_frame"))


def main():
    fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    threading.Thread(target=reader, args=(fd,), daemon=True).start()
    for line in sys.stdin:
        words = line.split(None, 1)
        if not words:
            continue
        if words[0] == "send":
            data = bytes(mido.parse_string(words[1].strip()).bytes())
            while data:
                data = data[os.write(fd, data):]
            termios.tcdrain(fd)
            answer = "ok"
        elif words[0] == "clear":
            with lock:
                parsed.clear()
            answer = "ok"
        elif words[0] == "take":
            count, ms = (int(w) for w in words[1].split())
            deadline = time.monotonic() + ms / 1000.0
            with lock:
                while quarter_frames() < count and time.monotonic() < deadline:
                    lock.wait(max(0.0, deadline - time.monotonic()))
                answer = "|".join(parsed) if parsed else "none"
                parsed.clear()
        else:
            answer = "unknown request"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
