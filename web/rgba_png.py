#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Raw RGBA (from icon_pixels) as a PNG: rgba_png.py IN.rgba SIZE OUT.png"""
import struct
import sys
import zlib


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def main():
    source, size, target = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(source, "rb") as f:
        rgba = f.read()
    if len(rgba) != size * size * 4:
        sys.exit("rgba_png: %s holds %d bytes, not %d x %d RGBA" % (source, len(rgba), size, size))
    rows = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(target, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
