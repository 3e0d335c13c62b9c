#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the web edition's link and fails it when a pattern of web/unwinding.txt matches no
function there: binaryen only warns, and a pattern that names nothing makes nothing unwind."""
import os
import subprocess
import sys

WARNING = "Asyncify addlist contained a non-matching pattern: "


def main(command):
    link = subprocess.run(command, stderr=subprocess.PIPE, text=True, errors="replace", check=False)
    sys.stderr.write(link.stderr)
    if link.returncode != 0:
        return link.returncode
    dead = [line.split(WARNING, 1)[1].split(" (")[0]
            for line in link.stderr.splitlines() if WARNING in line]
    if not dead:
        return 0
    for pattern in dead:
        print(f"web/unwinding.txt: {pattern} matches no function of the linked program (gone, or "
              "inlined into its callers before the unwinding is added): remove it or name what "
              "is there (HACKING.md, the web edition)", file=sys.stderr)
    # No output of a failed link stays behind to look built.
    if "-o" in command:
        out = command[command.index("-o") + 1]
        for path in (out, os.path.splitext(out)[0] + ".wasm"):
            if os.path.exists(path):
                os.remove(path)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
