#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Mutated replays through the real binary.

Records real runs with the binary given (best a `sanitize` preset build), mutates their text
(bytes, lines, numbers, key bytes, splices of another recording), plays every mutant back
headless in a folder of its own and sorts what came of it. A crash, a hang, a sanitizer report,
an exit other than 0, 64 or 65, or a mutant that matched although its games, entries or outcome
differ from its recording's is a finding: its file is kept in the work folder.

    fuzz/replay_mutants.py --binary build/sanitize/fizzlark --cases 50000 --jobs 6
"""

import argparse
import collections
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HANG_SECONDS = 120
SANITIZER_EXIT = 86


def tap(t, key):
    return f"{t} down {key}\n{t + 40} up {key}\n"


# Runs to record: (name, arguments, script, starting score file or None).
def recipes():
    scoring = "0 down Up\n" + tap(6000, "J") + tap(6100, "O") + tap(6600, "Enter") + tap(8600, "N")
    again = "0 down Up\n" + tap(6000, "K") + tap(6600, "Enter") + tap(8600, "Y") + "9000 up Up\n" \
        + tap(12000, "Esc") + tap(14000, "N")
    table = bytearray(1500)
    table[30 + 13] = 25  # speed 3's first place: the 30 pushes it down
    return [
        ("esc", ["--seed=4"], "0 down Esc\n3800 down N\n", None),
        ("scoring", ["--seed=1"], scoring, None),
        ("scores-at-start", ["--seed=1"], scoring, bytes(table)),
        ("two-games", ["--seed=1"], again, None),
        ("closed", ["--seed=4"], "3500 down Up\n4123.456 close\n", None),
        ("time-limit", ["--seed=4", "--max-time=4321"], "3500 down Left\n", None),
        ("aargh", ["--seed=7", "AaRgH!"], "3500 down Right\n" + tap(9000, "Esc") + "10500 down N\n",
         None),
    ]


def run(binary, args, cwd, env, timeout):
    start = time.monotonic()
    try:
        p = subprocess.run([binary, "--headless", "--vram-cost=0"] + args, cwd=cwd, env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, timeout=timeout)
        return p.returncode, p.stderr.decode("latin-1"), time.monotonic() - start
    except subprocess.TimeoutExpired as e:
        return None, (e.stderr or b"").decode("latin-1"), time.monotonic() - start


def record_all(binary, work, env):
    """The recordings, and the replays their games kept in replays/."""
    found = []
    for name, args, script, table in recipes():
        folder = os.path.join(work, "record-" + name)
        os.makedirs(folder)
        with open(os.path.join(folder, "keys.txt"), "w") as f:
            f.write(script)
        if table is not None:
            with open(os.path.join(folder, "fizzlark.001"), "wb") as f:
                f.write(table)
        code, err, _ = run(binary, args + ["--script=keys.txt", "--record=run.replay"], folder,
                           env, HANG_SECONDS)
        if code not in (0, 124):
            sys.exit(f"recording {name} failed (exit {code}): {err}")
        found.append((name, os.path.join(folder, "run.replay")))
        kept = os.path.join(folder, "replays")
        for leaf in sorted(os.listdir(kept)) if os.path.isdir(kept) else []:
            found.append((name + "-kept-" + leaf[:26], os.path.join(kept, leaf)))
    return found


# What must be the same in a mutant that matched: the outcome, and every game end, entry and
# exit with the read it came at (times are the recording machine's and are not checked).
MARKER = re.compile(rb"^(\d+) (?:@\d+ )?(game-over|entry|exit)( .*)?$")


def judged(text):
    # The reader takes any run of spaces between words: only the words count.
    lines = [b" ".join(line.split(b" ")).strip() for line in text.split(b"\n")]
    lines = [re.sub(rb" +", b" ", line) for line in lines]
    marks = []
    for line in lines:
        m = MARKER.match(line)
        if m is None:
            continue
        read, rest = m.group(1), m.group(3) or b""
        if m.group(2) == b"game-over":
            rest = b""  # its time in play
        elif m.group(2) == b"exit":
            rest = rest.split(b" ")[1] if rest.count(b" ") >= 1 else rest  # the code, not the point
            if rest == b"124":
                read = b""  # where --max-time struck is the replay's input, not the game's doing
        marks.append((read, m.group(2), rest))
    at = lines.index(b"outcome") if b"outcome" in lines else len(lines)
    return marks, lines[at:]


NUMBER = re.compile(rb"\d+")
INTERESTING = [b"0", b"1", b"-1", b"255", b"256", b"1499", b"1500", b"1501", b"65535", b"65536",
               b"4294967295", b"4294967296", b"18446744073709551615", b"18446744073709551616",
               b"281474976710656", b"9999999999999999999999"]


EVENT = re.compile(rb"^(\d+) @(\d+) (.*)$")
HEX = b"0123456789abcdef"
SPECIAL = b"\x00\n \"\\@-+0123456789abcdefx\x7f\x80\xff"  # bytes the format gives a meaning


# Edits that keep the file well formed, so the mutant gets past the reader and is played.
def edit_event(rng, data):
    lines = bytes(data).split(b"\n")
    events = [i for i, line in enumerate(lines) if EVENT.match(line)]
    if not events:
        return data
    i = rng.choice(events)
    read, at, what = EVENT.match(lines[i]).groups()
    words = what.split(b" ")
    choice = rng.randrange(5)
    if choice == 0:  # another read
        read = str(max(0, int(read) + rng.choice([-3, -1, 1, 2, 50]))).encode()
    elif choice == 1:  # another time
        at = str(max(0, int(at) + rng.choice([-1000, -1, 1, 1000000]))).encode()
    elif choice == 2 and re.fullmatch(rb"[0-9a-f]{2}", words[0]):  # another key byte
        words[rng.randrange(len(words))] = bytes([rng.choice(HEX), rng.choice(HEX)])
    elif choice == 3 and re.fullmatch(rb"[0-9a-f]{2}", words[0]):  # a key byte more or less
        if len(words) > 1 and rng.randrange(2):
            del words[rng.randrange(len(words))]
        else:
            words.insert(rng.randrange(len(words) + 1), bytes([rng.choice(HEX), rng.choice(HEX)]))
    elif words[0] in (b"entry", b"quit", b"exit", b"game-over", b"scores"):  # a field of it
        j = rng.randrange(1, len(words)) if len(words) > 1 else 0
        if words[j].startswith(b'"'):
            name = bytes(rng.choice(b"abjkoz") for _ in range(rng.randrange(1, 4)))
            words[j] = b'"' + name + b'"'
        elif words[j].isdigit():
            words[j] = str(max(0, int(words[j]) + rng.choice([-1, 1, 10]))).encode()
    lines[i] = read + b" @" + at + b" " + b" ".join(words)
    return bytearray(b"\n".join(lines))


def edit_digest(rng, data):
    text = bytes(data)
    spots = [m.start() for m in re.finditer(rb"[0-9a-f]{64}", text)]
    if not spots:
        return data
    at = rng.choice(spots) + rng.randrange(64)
    data[at] = rng.choice([c for c in HEX if c != data[at]])
    return data


def mutate(rng, text, others):
    data = bytearray(text)
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3, 4])):
        kind = rng.randrange(16)
        if kind >= 11:
            data = edit_digest(rng, data) if kind == 15 else edit_event(rng, data)
            continue
        if not data:
            data = bytearray(b"\n")
        i = rng.randrange(len(data))
        if kind == 0:  # one bit
            data[i] ^= 1 << rng.randrange(8)
        elif kind == 1:  # one byte, often one the format cares about
            data[i] = rng.choice(SPECIAL + bytes([rng.randrange(256)]))
        elif kind == 2:  # a span out
            del data[i:i + rng.choice([1, 2, 8, 64, 512])]
        elif kind == 3:  # a span twice
            n = rng.choice([1, 4, 32, 256])
            data[i:i] = data[i:i + n]
        elif kind == 4:  # random bytes in
            data[i:i] = bytes(rng.randrange(256) for _ in range(rng.choice([1, 3, 16])))
        elif kind in (5, 6, 7):  # lines: out, twice, swapped
            lines = bytes(data).split(b"\n")
            a, b = rng.randrange(len(lines)), rng.randrange(len(lines))
            if kind == 5:
                del lines[a]
            elif kind == 6:
                lines.insert(a, lines[b])
            else:
                lines[a], lines[b] = lines[b], lines[a]
            data = bytearray(b"\n".join(lines))
        elif kind in (8, 9):  # a number nudged or replaced
            numbers = list(NUMBER.finditer(bytes(data)))
            if numbers:
                m = rng.choice(numbers)
                value = int(m.group())
                new = (str(value + rng.choice([-1, 1, 2, -2, 16, 1000])).encode() if kind == 8
                       else rng.choice(INTERESTING))
                data[m.start():m.end()] = new
        else:  # lines of another recording spliced in
            donor = rng.choice(others).split(b"\n")
            lines = bytes(data).split(b"\n")
            a = rng.randrange(len(lines))
            b = rng.randrange(len(donor))
            lines[a:a + rng.choice([0, 1, 3])] = donor[b:b + rng.choice([1, 2, 5])]
            data = bytearray(b"\n".join(lines))
    return bytes(data)


def play(args):
    binary, env, work, index, name, mutant, original = args
    folder = os.path.join(work, "case-%06d" % index)
    os.makedirs(folder)
    path = os.path.join(folder, "m.replay")
    with open(path, "wb") as f:
        f.write(mutant)
    code, err, seconds = run(binary, ["--replay=m.replay"], folder, env, HANG_SECONDS)
    finding = None
    if code is None:
        finding = "hang"
    elif "Sanitizer" in err or "runtime error:" in err or code == SANITIZER_EXIT:
        finding = "sanitizer report"
    elif code < 0:
        finding = "killed by signal %d" % -code
    elif code not in (0, 64, 65):
        finding = "exit %d" % code
    elif code == 0 and "replay matched" in err and judged(mutant) != judged(original):
        finding = "matched with a changed outcome"
    if code == 0:
        verdict = "matched" if "replay matched" in err else "ended 0 without 'matched'"
        if verdict != "matched" and finding is None:
            finding = verdict
    elif code == 64:
        verdict = "refused"
    elif code == 65:
        verdict = "diverged"
    else:
        verdict = "other"
    lines = [line for line in err.splitlines() if line.startswith("fizzlark: ")]
    reason = re.sub(r"[0-9]+", "N", lines[-1][10:])[:60] if lines else ""
    if finding is None:
        shutil.rmtree(folder)
    else:
        with open(os.path.join(folder, "stderr.txt"), "w") as f:
            f.write("%s (from %s)\n%s" % (finding, name, err))
    return verdict, finding, seconds, mutant == original, reason


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--cases", type=int, default=50000)
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--work", default="", help="where recordings and findings go")
    o = parser.parse_args()
    binary = os.path.abspath(o.binary)
    work = o.work or tempfile.mkdtemp(prefix="replay-mutants-")
    os.makedirs(work, exist_ok=True)
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "exitcode=%d:detect_leaks=1:abort_on_error=0" % SANITIZER_EXIT
    env["UBSAN_OPTIONS"] = "halt_on_error=1:print_stacktrace=1:exitcode=%d" % SANITIZER_EXIT
    env["LSAN_OPTIONS"] = "suppressions=" + os.path.join(source, "tests", "lsan.supp")
    env.pop("DISPLAY", None)

    recordings = record_all(binary, work, env)
    texts = {name: open(path, "rb").read() for name, path in recordings}
    for name, path in recordings:  # each as recorded must match
        code, err, _ = run(binary, ["--replay=" + path], tempfile.mkdtemp(dir=work), env,
                           HANG_SECONDS)
        if code != 0 or "replay matched" not in err:
            sys.exit(f"the recording {name} does not play back: exit {code}: {err}")
    print(f"{len(recordings)} recordings: " + ", ".join(
        f"{n} ({len(t)} bytes)" for n, t in texts.items()), flush=True)

    rng = random.Random(o.seed)
    names = list(texts)
    values = list(texts.values())
    verdicts = collections.Counter()
    findings = collections.Counter()
    reasons = collections.Counter()
    unchanged = 0
    seconds = []
    started = time.monotonic()

    def cases():
        for i in range(o.cases):
            name = rng.choice(names)
            yield binary, env, work, i, name, mutate(rng, texts[name], values), texts[name]

    done = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=o.jobs) as pool:
        waiting = set()
        for case in cases():  # a few in hand at a time: the mutants are not all kept in memory
            waiting.add(pool.submit(play, case))
            if len(waiting) < 4 * o.jobs:
                continue
            finished, waiting = concurrent.futures.wait(
                waiting, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in finished:
                verdict, finding, took, same, reason = future.result()
                reasons[verdict + ": " + reason] += 1
                verdicts[verdict] += 1
                if finding:
                    findings[finding] += 1
                unchanged += same
                seconds.append(took)
                done += 1
                if done % 5000 == 0:
                    print(f"{done} cases, {time.monotonic() - started:.0f} s: {dict(verdicts)}, "
                          f"findings {dict(findings)}", flush=True)
        for future in concurrent.futures.as_completed(waiting):
            verdict, finding, took, same, reason = future.result()
            reasons[verdict + ": " + reason] += 1
            verdicts[verdict] += 1
            if finding:
                findings[finding] += 1
            unchanged += same
            seconds.append(took)

    seconds.sort()
    print(f"cases {o.cases} in {time.monotonic() - started:.0f} s with {o.jobs} jobs "
          f"(seed {o.seed}); mutants equal to their recording: {unchanged}")
    for verdict, n in sorted(verdicts.items()):
        print(f"  {verdict}: {n}")
    print("  the most common last lines:")
    for reason, n in reasons.most_common(12):
        print(f"    {n:6d}  {reason}")
    print(f"  per case: median {seconds[len(seconds) // 2]:.3f} s, "
          f"slowest {seconds[-1]:.2f} s")
    print("findings: " + (", ".join(f"{k}: {v}" for k, v in findings.items()) or "none"))
    print(f"work folder: {work}")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
