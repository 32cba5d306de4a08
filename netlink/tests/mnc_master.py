#!/usr/bin/python3
"""An MNC master for the tests: the network remote control that scans for
recorders, grants their link IDs, polls their status and sends commands.

It knows only the MNCP wire format: one packet a UDP datagram, a 15-byte
header (u8 destination, u32 command, three version bytes 1 8 0, u16 tag,
u8 flags, u32 length = payload bytes + 1), the payload, and a checksum byte
that makes the sum of all bytes 0 modulo 256; values little-endian. Units
listen on port 8934 and answer the sender's address at port 8932, where
this master listens on its own address (--bind). With --port P it
listens on P instead: a slave's place, for a recorder running as master.

One request a line on standard input, one answer a line on standard output:

  scan ADDR...              SCAN_ALL_SLAVES (destination 0xFF) to each
                            address until each has answered with
                            REQUEST_SLAVE_ID; "ADDR id=N tag=T ..." (or
                            "none" after 10 s)
  grant ADDR ID TAG         GRANT_SLAVE_ID; "ack ID COMMAND" or "none"
  poll ADDR ID [FLAGS]      POLL_SLAVES; the status reply field by field,
                            "key=value ..." or "none"
  cmd ADDR ID CODE [DATA]   the command with return data asked; "ret
                            COMMAND TYPE CODE [SECOND]" (types 7 and 8
                            add their values and "text=..."), or "none"
  list ADDR ID CODE [DATA]  a command answered with a list in one or more
                            packets (types 3, 4, 5, 9, 10, 11), every
                            packet gathered: "list TYPE CODE CONTEXT TOTAL
                            PACKETS | ENTRY | ENTRY ...", an entry "n:NAME"
                            for projects, "KIND:TEXT" otherwise (text as
                            hex when it is not printable), or "none"
  send ADDR ID CODE FLAGS [HEX]  the command as it is; "ok"
  raw ADDR HEX              the bytes as they are, one datagram; "ok"
  flood ADDR N HEX          the bytes N times, as fast as the socket goes;
                            "sent N ms=T"
  DATA is a list of words: two hex digits a byte, "w:N" a u32, "t:TEXT" a
  u8 length and the text, "p:TEXT" a u32 length and the text ("~" stands
  for a blank in TEXT).
  timeout MS                how long grant, poll and cmd wait for their
                            answer (10 s at start); "ok"
  hear MS [N]               every packet for MS milliseconds (or the first N)
                            as it came:
                            "CODE dest=D tag=T data=HEX" joined by " | "
                            ("none" for nothing); for playing a slave
                            that a master recorder broadcasts to
  sendto ADDR PORT DEST CODE FLAGS TAG [DATA]  the packet to that port; "ok"
  collect MS                every packet for MS milliseconds, one summary
                            each: "ack ID CMD", "ret CMD TYPE CODE",
                            "progress CMD POS NUM", "status ...", "request
                            ID TAG", joined by " | " ("none" for nothing)
"""
import select
import socket
import struct
import sys
import time

UNIT_PORT = 8934
REPLY_PORT = 8932

SCAN_ALL_SLAVES = 0
SLAVE_ACK = 1
REQUEST_SLAVE_ID = 2
GRANT_SLAVE_ID = 3
POLL_SLAVES = 11
SLAVE_STATUS = 12
SLAVE_RETURN_DATA = 36
BATCH_PROGRESS = 84

FLAG_ACK = 1
FLAG_RETURN_DATA = 2


def packet(dest, command, payload=b"", flags=0, tag=0):
    header = struct.pack("<BIBBBHBI", dest, command, 1, 8, 0, tag, flags, len(payload) + 1)
    body = header + payload
    return body + bytes([(-sum(body)) & 0xFF])


def parse(data):
    """The header fields and the payload, or None when the packet is bad."""
    if len(data) < 16 or sum(data) & 0xFF:
        return None
    dest, command, major, minor, build, tag, flags, length = struct.unpack_from("<BIBBBHBI", data)
    if length + 15 != len(data):
        return None
    return {"dest": dest, "command": command, "tag": tag, "flags": flags,
            "payload": data[15:-1]}


def status_fields(p):
    d = p["payload"]
    f = {}
    (f["unit"], f["tag"], f["status"], f["linkflags"], f["state"], f["position"],
     f["project"]) = struct.unpack_from("<BHBBBII", d, 0)
    f["song"] = d[14:30].decode("latin-1").rstrip(" ").replace(" ", "_") or "-"
    at = 30
    f["tracks"] = d[at]
    f["rectime"] = struct.unpack_from("<I", d, at + 1)[0]
    at += 5
    for name in ("arm", "rec", "solo", "edit"):
        for half in (1, 2):
            f[name + str(half)] = int.from_bytes(d[at:at + 3], "little")
            at += 3
    f["mute"] = int.from_bytes(d[at:at + 3], "little")
    at += 3
    f["flags"] = p["flags"]
    if p["flags"] & 32:
        f["name1"] = d[at:at + 16].decode("latin-1").rstrip(" ").replace(" ", "_") or "-"
        at += 24 * 16
    if p["flags"] & 16:
        f["lcd1"] = d[at:at + 16].decode("latin-1").replace(" ", "_")
        f["lcd2"] = d[at + 16:at + 32].decode("latin-1").replace(" ", "_")
        at += 32
    f["size"] = len(d) + 16
    return " ".join("%s=%s" % (k, v) for k, v in f.items())


def summary(p):
    c, d = p["command"], p["payload"]
    if c == SLAVE_ACK and len(d) >= 5:
        return "ack %d %d" % struct.unpack_from("<BI", d)
    if c == SLAVE_RETURN_DATA and len(d) >= 17:
        unit, command, kind, size, code = struct.unpack_from("<BIIIi", d)
        text = "ret %d %d %d" % (command, kind, code)
        if kind == 2 and len(d) >= 21:
            text += " %d" % struct.unpack_from("<i", d, 17)
        if kind in (7, 8) and len(d) >= 17 + 4 * (kind - 5):
            # After the code: the second value (and the third for type 8),
            # then the text's length and the text.
            values = struct.unpack_from("<" + "i" * (kind - 6), d, 17)
            at = 17 + 4 * (kind - 6)
            n = struct.unpack_from("<I", d, at)[0]
            text += "".join(" %d" % v for v in values)
            text += " text=" + show(d[at + 4:at + 4 + n])
        return text
    if c == BATCH_PROGRESS and len(d) >= 15:
        unit, tag, command, pos, num = struct.unpack_from("<BHIII", d)
        return "progress %d %d %d" % (command, pos, num)
    if c == REQUEST_SLAVE_ID and len(d) >= 1:
        return "request %d %d" % (d[0], p["tag"])
    if c == SLAVE_STATUS:
        return "status " + status_fields(p)
    return "packet %d" % c


class Master:
    def __init__(self, bind, port=REPLY_PORT):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((bind, port))

    def send(self, addr, data):
        self.sock.sendto(data, (addr, UNIT_PORT))

    def receive(self, timeout):
        """(packet, sender address) or (None, None) after the time-out."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None, None
            ready, _, _ = select.select([self.sock], [], [], left)
            if not ready:
                return None, None
            data, sender = self.sock.recvfrom(70000)
            p = parse(data)
            if p is not None:
                return p, sender[0]

    def wait_for(self, accept, timeout=5.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            p, sender = self.receive(end - time.monotonic())
            if p is not None and accept(p):
                return p
        return None

    def drain(self):
        while select.select([self.sock], [], [], 0)[0]:
            self.sock.recvfrom(70000)


def hexbytes(words):
    out = b""
    for w in words:
        if w.startswith("w:"):
            out += struct.pack("<I", int(w[2:]))
        elif w.startswith("t:"):
            t = w[2:].replace("~", " ").encode("latin-1")
            out += bytes([len(t)]) + t
        elif w.startswith("p:"):
            t = w[2:].replace("~", " ").encode("latin-1")
            out += struct.pack("<I", len(t)) + t
        else:
            out += bytes([int(w, 16)])
    return out


def show(text):
    """Printable text as it is (blanks as "_"), anything else as hex."""
    if all(32 <= c < 127 for c in text):
        return text.decode("latin-1").replace(" ", "_") or "-"
    return "hex:" + text.hex()


def list_page(p):
    """(type, code, context, total, count, entries) of one list packet."""
    d = p["payload"]
    unit, command, kind = struct.unpack_from("<BII", d)
    at = 9
    entries = []
    if kind == 3:
        size, code, esize, n, total, number, count = struct.unpack_from("<IiIIIII", d, at)
        at += 28
        for _ in range(n):
            num = struct.unpack_from("<I", d, at)[0]
            entries.append("%d:%s" % (num, show(d[at + 4:at + 20].rstrip(b" "))))
            at += 20
        return kind, code, 0, total, count, number, entries
    if kind == 4:
        size, code, esize, total = struct.unpack_from("<IiII", d, at)
        at += 16
        while at + 277 <= len(d):
            vol = struct.unpack_from("<I", d, at)[0]
            letter = d[at + 4:at + 7].rstrip(b" ")
            name = d[at + 21:at + 277].split(b"\0")[0]
            entries.append("%d:%s:%s" % (vol, show(letter), show(name)))
            at += 277
        return kind, code, 0, total, 1, 1, entries
    size, code, context, n, total, number, count = struct.unpack_from("<IiIIIII", d, at)
    at += 28
    for _ in range(n):
        ekind, length = struct.unpack_from("<II", d, at)
        entries.append("%d:%s" % (ekind, show(d[at + 8:at + 8 + length])))
        at += 8 + length
    return kind, code, context, total, count, number, entries


def main():
    bind = "127.0.0.1"
    port = REPLY_PORT
    args = sys.argv[1:]
    while len(args) >= 2:
        if args[0] == "--bind":
            bind = args[1]
        elif args[0] == "--port":
            port = int(args[1])
        args = args[2:]
    m = Master(bind, port)
    wait = 10.0
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        verb = w[0]
        if verb == "scan":
            found = {}
            end = time.monotonic() + 10.0
            while len(found) < len(w) - 1 and time.monotonic() < end:
                for addr in w[1:]:
                    m.send(addr, packet(0xFF, SCAN_ALL_SLAVES))
                stop = time.monotonic() + 0.25
                while time.monotonic() < stop:
                    p, sender = m.receive(stop - time.monotonic())
                    if p is not None and p["command"] == REQUEST_SLAVE_ID and p["payload"]:
                        found[sender] = (p["payload"][0], p["tag"])
            print(" ".join("%s id=%d tag=%d" % (a, i, t) for a, (i, t) in sorted(found.items()))
                  or "none", flush=True)
        elif verb == "grant":
            addr, unit, tag = w[1], int(w[2]), int(w[3])
            m.drain()
            m.send(addr, packet(1 << (unit - 1), GRANT_SLAVE_ID, tag=tag))
            p = m.wait_for(lambda p: p["command"] == SLAVE_ACK, wait)
            print(summary(p) if p else "none", flush=True)
        elif verb == "poll":
            addr, unit = w[1], int(w[2])
            flags = int(w[3]) if len(w) > 3 else 0
            m.drain()
            m.send(addr, packet(1 << (unit - 1), POLL_SLAVES, flags=flags))
            p = m.wait_for(lambda p: p["command"] == SLAVE_STATUS, wait)
            print(status_fields(p) if p else "none", flush=True)
        elif verb == "cmd":
            addr, unit, code = w[1], int(w[2]), int(w[3])
            m.drain()
            m.send(addr, packet(1 << (unit - 1), code, hexbytes(w[4:]), FLAG_RETURN_DATA))
            p = m.wait_for(lambda p: p["command"] == SLAVE_RETURN_DATA and
                           struct.unpack_from("<I", p["payload"], 1)[0] == code, wait)
            print(summary(p) if p else "none", flush=True)
        elif verb == "list":
            addr, unit, code = w[1], int(w[2]), int(w[3])
            m.drain()
            m.send(addr, packet(1 << (unit - 1), code, hexbytes(w[4:]), FLAG_RETURN_DATA))
            pages = {}
            want = None
            end = time.monotonic() + wait
            while time.monotonic() < end and (want is None or len(pages) < want):
                p = m.wait_for(lambda p: p["command"] == SLAVE_RETURN_DATA and
                               struct.unpack_from("<I", p["payload"], 1)[0] == code,
                               end - time.monotonic())
                if p is None:
                    break
                kind = struct.unpack_from("<I", p["payload"], 5)[0]
                if kind in (1, 2):
                    pages = {1: (kind, struct.unpack_from("<i", p["payload"], 13)[0], 0, 0, 1, 1,
                                 [])}
                    want = 1
                    break
                page = list_page(p)
                pages[page[5]] = page
                want = page[4]
            if not pages or len(pages) != want:
                print("none", flush=True)
                continue
            first = pages[min(pages)]
            entries = [e for k in sorted(pages) for e in pages[k][6]]
            print(" | ".join(["list %d %d %d %d %d" % (first[0], first[1], first[2], first[3],
                                                        first[4])] + entries), flush=True)
        elif verb == "send":
            addr, unit, code, flags = w[1], int(w[2]), int(w[3]), int(w[4])
            m.send(addr, packet(1 << (unit - 1), code, hexbytes(w[5:]), flags))
            print("ok", flush=True)
        elif verb == "raw":
            m.send(w[1], hexbytes(w[2:]))
            print("ok", flush=True)
        elif verb == "flood":
            addr, n, data = w[1], int(w[2]), hexbytes(w[3:])
            start = time.monotonic()
            for _ in range(n):
                m.send(addr, data)
            print("sent %d ms=%.1f" % (n, (time.monotonic() - start) * 1000.0), flush=True)
        elif verb == "timeout":
            wait = int(w[1]) / 1000.0
            print("ok", flush=True)
        elif verb == "hear":
            end = time.monotonic() + int(w[1]) / 1000.0
            most = int(w[2]) if len(w) > 2 else -1
            seen = []
            while len(seen) != most:
                p, sender = m.receive(end - time.monotonic())
                if p is None:
                    break
                seen.append("%d dest=%d tag=%d data=%s" % (p["command"], p["dest"], p["tag"],
                                                           p["payload"].hex() or "-"))
            print(" | ".join(seen) or "none", flush=True)
        elif verb == "sendto":
            addr, to, dest, code, flags, tag = (w[1], int(w[2]), int(w[3]), int(w[4]), int(w[5]),
                                                int(w[6]))
            m.sock.sendto(packet(dest, code, hexbytes(w[7:]), flags, tag), (addr, to))
            print("ok", flush=True)
        elif verb == "collect":
            end = time.monotonic() + int(w[1]) / 1000.0
            seen = []
            while True:
                p, sender = m.receive(end - time.monotonic())
                if p is None:
                    break
                seen.append(summary(p))
            print(" | ".join(seen) or "none", flush=True)
        else:
            print("unknown request", flush=True)


if __name__ == "__main__":
    main()
