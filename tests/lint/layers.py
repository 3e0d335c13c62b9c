#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The layers as the compiler holds them: each library may include the headers of the libraries it
# depends on, and none else. For every library and every other library's header this compiles an
# include of it with the library's own flags: it must compile exactly when the header's library
# lies below (a dependency, direct or not), and the dependencies form no cycle.
# Usage: layers.py BUILD_DIR
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

build = sys.argv[1]
stage = os.path.join(build, "include")

deps = {}
with open(os.path.join(build, "layers.txt")) as f:
    for line in f:
        if ":" in line:
            name, _, below = line.partition(":")
            deps[name.strip()] = below.split()


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


# No cycle: a library never depends on itself through others.
def below(name, path=()):
    if name in path:
        fail("the libraries depend on each other in a circle: " + " -> ".join(path + (name,)))
    found = set()
    for dep in deps.get(name, []):
        found |= {dep} | below(dep, path + (name,))
    return found


reach = {name: below(name) for name in deps}

# One header of each library, as its stage holds it.
headers = {}
for name in deps:
    own = []
    for root, _, files in os.walk(os.path.join(stage, name)):
        own += [os.path.relpath(os.path.join(root, f), os.path.join(stage, name))
                for f in files if f.endswith(".h")]
    if own:
        headers[name] = sorted(own)[0]

# Each library's compile command (a library of headers only has none: it includes nothing itself).
with open(os.path.join(build, "compile_commands.json")) as f:
    commands = json.load(f)
flags = {}
for entry in commands:
    for name in deps:
        if name not in flags and f"CMakeFiles/{name}.dir/" in entry.get("output", entry["command"]):
            words = shlex.split(entry["command"])
            kept, skip = [], False
            for i, w in enumerate(words):
                if skip:
                    skip = False
                    continue
                if w in ("-o", "-c", "-MT", "-MF"):
                    skip = True
                    continue
                if w in ("-MD", "-MMD") or w == entry["file"]:
                    continue
                kept.append(w)
            flags[name] = kept
if len(flags) < 4:
    fail("too few libraries in compile_commands.json: " + ", ".join(sorted(flags)))


def compiles(includer, header):
    source = f'#include "{header}"\n'
    run = subprocess.run(flags[includer] + ["-fsyntax-only", "-x", "c++", "-"], input=source,
                         capture_output=True, text=True, cwd=build)
    return run.returncode == 0, run.stderr


checks = [(a, b) for a in flags for b in headers if a != b]
problems, refused = [], []
with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
    results = pool.map(lambda c: (c, compiles(c[0], headers[c[1]])), checks)
    for (includer, owner), (ok, stderr) in results:
        header = headers[owner]
        allowed = owner in reach[includer]
        if allowed and not ok:
            problems.append(f"{includer} depends on {owner} but cannot include {header}:\n{stderr}")
        elif not allowed and ok:
            problems.append(f"{includer} includes {header} of {owner}, which is not below it")
        elif not allowed and "No such file or directory" not in stderr:
            problems.append(f"{includer}: {header} fails for another reason than the layer:\n{stderr}")
        elif not allowed:
            refused.append(f"{includer} -/-> {header}")

if problems:
    fail("\n".join(problems))
print(f"{len(checks)} includes tried across {len(flags)} libraries; {len(refused)} refused as they should be,"
      " for example:")
for line in sorted(refused)[:5]:
    print("  " + line)
