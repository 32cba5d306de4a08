#!/usr/bin/python3
"""An independent MFM1 reader and writer, written from docs/flattened-message.md.

  mfm1.py read FILE    prints "what HEX", then one line per field:
                       "NAME TYPE fixed|var ITEMHEX ITEMHEX ..."
  mfm1.py write FILE   writes the sample message the tests expect
"""
import struct
import sys
import zlib


def read(path):
    data = open(path, "rb").read()
    if data[:4] != b"MFM1":
        sys.exit("bad magic")
    total, what, count = struct.unpack_from("<III", data, 4)
    if total < 20 or total > len(data):
        sys.exit("bad length")
    if zlib.crc32(data[: total - 4]) != struct.unpack_from("<I", data, total - 4)[0]:
        sys.exit("bad checksum")
    print("what %08x" % what)
    at = 16
    for _ in range(count):
        nlen, typ, flags, _res, items = struct.unpack_from("<HIBBI", data, at)
        at += 12
        name = data[at : at + nlen].decode("utf-8")
        at += nlen
        values = []
        if flags & 1:
            (size,) = struct.unpack_from("<I", data, at)
            at += 4
            for _ in range(items):
                values.append(data[at : at + size])
                at += size
        else:
            for _ in range(items):
                (size,) = struct.unpack_from("<I", data, at)
                at += 4
                values.append(data[at : at + size])
                at += size
        kind = "fixed" if flags & 1 else "var"
        print(name, typ.to_bytes(4, "big").decode(), kind, *[v.hex() or "-" for v in values])
    if at != total - 4:
        sys.exit("records do not end at the checksum")


def field(name, typ, fixed, items):
    raw = name.encode("utf-8")
    out = struct.pack("<HIBBI", len(raw), int.from_bytes(typ.encode(), "big"), 1 if fixed else 0, 0, len(items)) + raw
    if fixed:
        out += struct.pack("<I", len(items[0])) + b"".join(items)
    else:
        for item in items:
            out += struct.pack("<I", len(item)) + item
    return out


def write(path):
    fields = [
        field("use_count", "LONG", True, [struct.pack("<i", 7)]),
        field("serial_number", "CSTR", False, [b"MV-0042\0"]),
        field("last_used", "LLNG", True, [struct.pack("<q", 1700000000)]),
        field("list", "LONG", True, [struct.pack("<i", v) for v in (3, -1, 2)]),
        field("b\u00e4nder", "CSTR", False, [b"eins\0", b"zwei\0"]),
    ]
    body = struct.pack("<I", 0x70726566) + struct.pack("<I", len(fields)) + b"".join(fields)
    total = 8 + len(body) + 4
    block = b"MFM1" + struct.pack("<I", total) + body
    block += struct.pack("<I", zlib.crc32(block))
    # Old bytes after the block must be ignored by readers.
    open(path, "wb").write(block + b"left over")


if __name__ == "__main__":
    {"read": read, "write": write}[sys.argv[1]](sys.argv[2])
