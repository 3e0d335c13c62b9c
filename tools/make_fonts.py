#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# tools/make_fonts.py: converts Debian's free fonts into the built-in fonts and data/fizzlark.003.
"""Builds the three code page 437 fonts of the game from fonts that Debian ships.

  8x16 built-in (video BIOS stand-in): GNU Unifont, /usr/share/unifont/unifont.hex
                                       (package unifont), taken under the SIL OFL 1.1.
  8x8 built-in (BIOS stand-in, style 3 too): the 8x8 font of SDL2_gfx,
                                       /usr/include/SDL2/SDL2_gfxPrimitives_font.h
                                       (package libsdl2-gfx-dev), zlib licence.
  data/fizzlark.003 (the game's font): Terminus Font Bold 16, the *-TerminusBold16.psf.gz
                                       console fonts (package console-setup-linux), SIL OFL 1.1.

Writes src/platform/fonts/builtin_fonts.cpp and data/fizzlark.003; --check compares instead and
exits 1 when a committed file differs. Every glyph is bit 7 leftmost, glyph c at c * height.
The licences travel beside the outputs: src/platform/fonts/LICENSE-unifont.txt,
src/platform/fonts/LICENSE-sdl2_gfx.txt and data/fizzlark.003.LICENSE.
"""
import argparse
import glob
import gzip
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CP437_SOURCE = os.path.join(ROOT, "src/platform/fonts/cp437.txt")
BUILTIN_OUT = os.path.join(ROOT, "src/platform/fonts/builtin_fonts.cpp")
FONT_FILE_OUT = os.path.join(ROOT, "data/fizzlark.003")

# Codes whose glyph is meant to be empty: NUL, space and the no-break space.
BLANK_CODES = {0x00, 0x20, 0xFF}

# Where a font lacks the code page's exact character, the nearest one it may have instead.
SUBSTITUTES = {
    0x25BA: [0x25B6, 0x25B8],  # black right-pointing pointer
    0x25C4: [0x25C0, 0x25C2],  # black left-pointing pointer
    0x2219: [0x00B7, 0x22C5],  # bullet operator
    0x00DF: [0x03B2],          # sharp s doubles as beta
    0x00B5: [0x03BC],          # micro sign and mu
    0x03A9: [0x2126],          # omega and ohm
    0x00A0: [0x0020],
}

# The reduced console fonts draw double box lines with single ones, so the full sets come first.
TERMINUS_ORDER = ["FullGreek", "FullCyrSlav", "FullCyrAsia", "Uni2", "Lat15", "Uni3", "Lat2"]


class FontError(Exception):
    pass


def read_cp437_table():
    """The 256 code points, from the same data file the game is built with."""
    with open(CP437_SOURCE, encoding="utf-8") as f:
        points = [int(x, 16) for x in f.read().replace(",", " ").split()]
    if len(points) != 256:
        raise FontError(f"{CP437_SOURCE}: expected 256 code points, found {len(points)}")
    return points


def read_unifont_hex(path):
    """Half-width (8 x 16) glyphs of a Unifont .hex file by code point."""
    glyphs = {}
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line:
                continue
            code, _, bits = line.partition(":")
            if len(bits) == 32:
                glyphs[int(code, 16)] = bytes.fromhex(bits)
            elif len(bits) != 64:
                raise FontError(f"{path}:{number}: not a Unifont glyph line")
    return glyphs


def read_sdl_gfx_font(path):
    """The 2,048 bytes of SDL2_gfx's 8x8 font, already in code page 437 order."""
    with open(path, encoding="latin-1") as f:
        text = f.read()
    start = text.index("gfxPrimitivesFontdata")
    body = text[text.index("{", start) + 1:text.index("};", start)]
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    values = [int(x, 16) for x in re.findall(r"0x([0-9A-Fa-f]{1,2})", body)]
    if len(values) != 256 * 8:
        raise FontError(f"{path}: expected 2048 font bytes, found {len(values)}")
    return bytes(values)


def read_psf(path):
    """(height, {code point: glyph rows}) of an 8-pixel-wide PSF 1 or 2 font."""
    with gzip.open(path) as f:
        data = f.read()
    table = {}
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        header, size = 4, height
        glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
        if mode & 2:
            pos = header + count * size
            for i in range(count):
                in_sequence = False
                while True:
                    (u,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u == 0xFFFE:
                        in_sequence = True
                    elif not in_sequence:
                        table.setdefault(u, glyphs[i])
        return height, table
    magic, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data)
    if magic != 0x864AB572 or width != 8 or size != height:
        raise FontError(f"{path}: not an 8-pixel-wide PSF font")
    glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
    if flags & 1:
        pos = header + count * size
        for i in range(count):
            end = data.index(b"\xff", pos)
            entry = data[pos:end]
            pos = end + 1
            singles = entry.split(b"\xfe")[0].decode("utf-8")
            for ch in singles:
                table.setdefault(ord(ch), glyphs[i])
    return height, table


def read_console_face(directory, face, order):
    """One face's glyphs merged over its code-set files, the first file in order winning."""
    merged = {}
    files = []
    for codeset in order:
        files += glob.glob(os.path.join(directory, f"{codeset}-{face}.psf.gz"))
    if not files:
        raise FontError(f"{directory}: no {face} console fonts (package console-setup-linux)")
    for path in files:
        height, table = read_psf(path)
        if height != 16:
            raise FontError(f"{path}: glyphs are {height} rows, not 16")
        for code, rows in table.items():
            merged.setdefault(code, rows)
    return merged


def pick_glyphs(by_code_point, cp437, height, name):
    """The 256 glyphs in code order; fails when a code has no glyph or a blank one."""
    out = bytearray()
    problems = []
    for code, point in enumerate(cp437):
        if code == 0:
            out += bytes(height)
            continue
        rows = by_code_point.get(point)
        for alternative in SUBSTITUTES.get(point, []):
            if rows is None:
                rows = by_code_point.get(alternative)
        if rows is None:
            problems.append(f"{code:02X} (U+{point:04X}) missing")
            rows = bytes(height)
        if len(rows) != height:
            raise FontError(f"{name}: glyph U+{point:04X} has {len(rows)} rows")
        out += rows
    check_glyphs(bytes(out), height, name, problems)
    return bytes(out)


def check_glyphs(font, height, name, problems=None):
    problems = list(problems or [])
    for code in range(256):
        rows = font[code * height:(code + 1) * height]
        blank = not any(rows)
        if blank and code not in BLANK_CODES:
            problems.append(f"{code:02X} is empty")
        if not blank and code in BLANK_CODES:
            problems.append(f"{code:02X} should be empty")
    if problems:
        raise FontError(f"{name}: " + "; ".join(problems))


def c_array(name, font, height, cp437):
    lines = [f"const std::array<std::uint8_t, 256 * {height}> {name} = {{"]
    for code in range(256):
        rows = font[code * height:(code + 1) * height]
        values = ", ".join(f"0x{b:02X}" for b in rows)
        lines.append(f"    {values},  // {code:02X} U+{cp437[code]:04X}")
    lines.append("};")
    return "\n".join(lines)


def builtin_source(font16, font8, cp437):
    return "\n".join([
        "// SPDX-License-Identifier: MIT AND OFL-1.1 AND Zlib",
        "// platform/fonts/builtin_fonts.cpp: the built-in fonts, generated by tools/make_fonts.py.",
        "// Do not edit; run the tool again. Code page 437, glyph c at c * height, bit 7 leftmost.",
        "//",
        "// kBuiltinFont8x16 is converted from GNU Unifont 15.0.01, Copyright (C) 1998-2022 Roman",
        "// Czyborra, Paul Hardy, Qianqian Fang, Andrew Miller, Johnnie Weaver, David Corbett, Nils",
        "// Moskopp, Rebecca Bettencourt, et al., used under the SIL Open Font License 1.1",
        "// (LICENSE-unifont.txt beside this file).",
        "//",
        "// kBuiltinFont8x8 is converted from the 8x8 font of SDL2_gfx (SDL2_gfxPrimitives_font.h),",
        "// Copyright (C) 2012-2014 Andreas Schiffler, zlib licence (LICENSE-sdl2_gfx.txt beside",
        "// this file). This is an altered version: the same glyphs, reformatted into this table.",
        '#include "platform/fonts/builtin_fonts.h"',
        "",
        "namespace platform {",
        "",
        "// clang-format off",
        c_array("kBuiltinFont8x16", font16, 16, cp437),
        "",
        c_array("kBuiltinFont8x8", font8, 8, cp437),
        "// clang-format on",
        "",
        "}  // namespace platform",
        "",
    ])


def build(args):
    cp437 = read_cp437_table()
    font16 = pick_glyphs(read_unifont_hex(args.unifont), cp437, 16, "Unifont 8x16")
    font8 = read_sdl_gfx_font(args.sdl_gfx_font)
    check_glyphs(font8, 8, "SDL2_gfx 8x8")
    terminus = read_console_face(args.console_fonts, "TerminusBold16", TERMINUS_ORDER)
    font_file = pick_glyphs(terminus, cp437, 16, "Terminus Bold 16")
    if font_file == font16:
        raise FontError("the font file must differ from the built-in 8x16 font")
    return {
        BUILTIN_OUT: builtin_source(font16, font8, cp437).encode("ascii"),
        FONT_FILE_OUT: font_file,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--unifont", default="/usr/share/unifont/unifont.hex")
    parser.add_argument("--sdl-gfx-font", default="/usr/include/SDL2/SDL2_gfxPrimitives_font.h")
    parser.add_argument("--console-fonts", default="/usr/share/consolefonts")
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed files instead of writing them")
    args = parser.parse_args()
    try:
        outputs = build(args)
    except (OSError, ValueError, FontError) as error:
        print(f"make_fonts: {error}", file=sys.stderr)
        return 2
    stale = []
    for path, content in outputs.items():
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() != content:
                        stale.append(path)
            except OSError:
                stale.append(path)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
    if stale:
        print("make_fonts: out of date: " + ", ".join(os.path.relpath(p, ROOT) for p in stale),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
