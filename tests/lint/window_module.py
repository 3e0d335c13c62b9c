#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The window module holds the window alone: no function of the layers below it is defined in it
# (the binary's are bound to it when it is opened), it exports nothing but its entry point, and
# the binary exports every platform symbol the module asks for.
# Usage: window_module.py BINARY MODULE
import subprocess
import sys

binary, module = sys.argv[1], sys.argv[2]


def symbols(path, *flags):
    out = subprocess.run(["nm", *flags, path], capture_output=True, text=True, check=True).stdout
    table = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2:
            table[parts[-1]] = parts[-2]
    return table


problems = []
exported = {name for name, kind in symbols(module, "-D", "--defined-only").items() if kind in "TDBRW"}
extra = exported - {"fizzlark_create_window_machine", "__bss_start", "_edata", "_end"}
if "fizzlark_create_window_machine" not in exported:
    problems.append("the module has no entry point")
if extra:
    problems.append("the module exports more than its entry point: " + ", ".join(sorted(extra)[:10]))

needed = {name for name in symbols(module, "-D", "--undefined-only") if name.startswith("_ZN8platform")}
offered = {name for name, kind in symbols(binary, "-D", "--defined-only").items() if kind in "TWVDBR"}
if not needed:
    problems.append("the module asks the binary for no platform symbol: it carries its own copy")
missing = needed - offered
if missing:
    problems.append("the binary does not export what the module needs: " + ", ".join(sorted(missing)[:10]))

# A strong definition in the binary is its own code; the module may hold only inline copies.
strong = {name for name, kind in symbols(binary).items() if kind == "T"}
copied = {name for name, kind in symbols(module).items() if kind in "Tt" and name in strong and name not in ("_init", "_fini")}
if copied:
    problems.append("the module holds a copy of the binary's code: " + ", ".join(sorted(copied)[:10]))

if problems:
    print("\n".join(problems), file=sys.stderr)
    sys.exit(1)
print(f"the module takes {len(needed)} platform symbols from the binary and copies none")
