#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Raw RGBA (from icon_pixels) as a PNG: rgba_png.py IN.rgba SIZE OUT.png [CANVAS]

With CANVAS, the picture sits in the middle of an opaque black CANVAS x CANVAS square: a
maskable icon, whose edges a phone may cut away."""
import struct
import sys
import zlib


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def on_black(rgba, size, canvas):
    if canvas < size:
        sys.exit("rgba_png: a %d square does not hold %d" % (canvas, size))
    out = bytearray(b"\0\0\0\xff" * canvas * canvas)
    at = (canvas - size) // 2
    for y in range(size):
        for x in range(size):
            r, g, b, a = rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
            k = ((y + at) * canvas + x + at) * 4
            out[k:k + 4] = bytes((r * a // 255, g * a // 255, b * a // 255, 255))
    return bytes(out), canvas


def main():
    source, size, target = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(source, "rb") as f:
        rgba = f.read()
    if len(rgba) != size * size * 4:
        sys.exit("rgba_png: %s holds %d bytes, not %d x %d RGBA" % (source, len(rgba), size, size))
    if len(sys.argv) > 4:
        rgba, size = on_black(rgba, size, int(sys.argv[4]))
    rows = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(target, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
