#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Watching a replay: seeks, the way to a kept game, and the CPU while paused, window and page.

Usage: bench/watch.py [--binary build/release/fizzlark] [--site build/web/site] [--runs 3]
                      [--minutes 10] [--long REPLAY]

--long: a long run recorded in the window (or on the page) with the shipped picture and font, for
the seeks as a player's run has them. A headless recording reads the keys a million times a
second of an idle prompt, a window's a thousand times: the run recorded here headless is the
dearest case for the same length.

A seek re-simulates the run from its start (or goes on from where it is) as fast as the machine
goes, so the dearest seek is one to the end of the run: a whole run watched at --replay-speed=max,
less the same program watching a run a few seconds long (its start and its end, the reference
measured in the same run). Reported as seconds and as a ratio to the run's length.
The way to a kept game: a kept replay whose game began after a minute on the start screen,
watched to its entry, less the game's own length (a second before its first key to its entry).
CPU while paused: the watching window paused, against the game's own start screen idling, each
for 5 s of wall time. Every figure is one per run, with their median.
"""
import argparse
import functools
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ARGS = None


def script_of_games(games, gap_ms):
    """Up starts each game (seed 1 runs into a wall), Enter takes a name, Y plays again."""
    lines, t = [], 0
    for _ in range(games):
        lines += ["%d down Up" % t, "%d up Up" % (t + 40), "%d down Enter" % (t + 6000),
                  "%d up Enter" % (t + 6040), "%d down Y" % (t + 8000), "%d up Y" % (t + 8040)]
        t += gap_ms
    return "\n".join(lines) + "\n"


def record(folder, script, max_ms, data=None):
    """A headless run recorded in folder; the replay's path and its length in seconds."""
    os.makedirs(folder, exist_ok=True)
    for name in data or []:
        shutil.copy(name, folder)
    with open(os.path.join(folder, "input.txt"), "w") as f:
        f.write(script)
    subprocess.run([ARGS.binary, "--headless", "--seed=1", "--script=input.txt", "--record=run.replay",
                    "--max-time=%d" % max_ms, "--vram-cost=0"], cwd=folder, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    path = os.path.join(folder, "run.replay")
    with open(path) as f:
        text = f.read()
    last = text[:text.index("\noutcome\n")].rsplit("\n", 1)[1]
    return path, int(last.split()[1][1:]) / 1e6


def kept_of(folder):
    kept = os.path.join(folder, "replays")
    return os.path.join(kept, sorted(os.listdir(kept))[0])


class Xvfb:
    def __init__(self):
        for n in range(120, 200):
            if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
                break
        self.display = ":%d" % n
        self.process = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists("/tmp/.X11-unix/X%d" % n) and time.monotonic() < deadline:
            time.sleep(0.02)

    def close(self):
        self.process.terminate()
        self.process.wait()


DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def window(x, replay, more=(), keys=None):
    """The window watching replay to its end: (wall seconds, stderr)."""
    work = tempfile.mkdtemp(prefix="fizz-watch-bench-")
    with open(replay) as f:
        if "\npicture none\n" not in f.read(4096):  # recorded with the shipped picture and font
            for name in ("fizzlark.002", "fizzlark.003"):
                shutil.copy(os.path.join(DATA, name), work)
    env = dict(os.environ, DISPLAY=x.display)
    try:
        start = time.monotonic()
        game = subprocess.Popen([ARGS.binary, "--scale=1", "--no-aspect", "--vram-cost=0", "--game-dir=" + work,
                                 "--config=" + os.path.join(work, "c.cfg"), "--replay=" + replay, *more],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if keys:
            keys(game, env)
        err = game.communicate(timeout=600)[1]
        took = time.monotonic() - start
        if "replay matched" not in err and not keys:
            raise RuntimeError("not matched: " + err)
        return took, err
    finally:
        shutil.rmtree(work, ignore_errors=True)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_for_window(env, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--class", "fizzlark"], env=env, capture_output=True, text=True)
        if found.stdout.strip():
            return found.stdout.split()[0]
        time.sleep(0.05)
    raise RuntimeError("no window")


def paused_cpu(x, replay):
    """CPU share over 5 s: the watching window paused."""
    share = []

    def keys(game, env):
        win = wait_for_window(env)
        time.sleep(1.5)
        subprocess.run(["xdotool", "windowfocus", "--sync", win, "key", "space"], env=env)
        time.sleep(0.5)
        before = cpu_seconds(game.pid)
        time.sleep(5)
        share.append((cpu_seconds(game.pid) - before) / 5)
        subprocess.run(["xdotool", "key", "Escape"], env=env)
    window(x, replay, keys=keys)
    return share[0]


def idle_cpu(x):
    """CPU share over 5 s: the game itself at its start screen, nothing pressed."""
    work = tempfile.mkdtemp(prefix="fizz-watch-bench-")
    env = dict(os.environ, DISPLAY=x.display)
    try:
        game = subprocess.Popen([ARGS.binary, "--scale=1", "--no-aspect", "--seed=1", "--game-dir=" + work,
                                 "--config=" + os.path.join(work, "c.cfg")], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_window(env)
        time.sleep(4.5)  # without the data files the start-up waits 3 s
        before = cpu_seconds(game.pid)
        time.sleep(5)
        share = (cpu_seconds(game.pid) - before) / 5
        game.terminate()
        game.wait(timeout=30)
        return share
    finally:
        shutil.rmtree(work, ignore_errors=True)


def page_seconds(site, replay_text, query):
    """Headless Chromium watching replay_text on the page (a board's link) to its end: wall seconds."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
    import browser_test as bt
    bt.ARGS = argparse.Namespace(site=site, fizzlark=ARGS.binary, server="")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(bt.ReplaySite, directory=site))
    server.replays = {"/api/v1/runs/7/replay": replay_text}
    threading.Thread(target=server.serve_forever, daemon=True).start()
    page = bt.Page(server)
    try:
        start = time.monotonic()
        page.open("replay=/api/v1/runs/7/replay" + query, server)
        page.wait("the end", lambda: page.js("return !!(window.fizzTest && fizzTest.page.ended)"), timeout=600)
        took = time.monotonic() - start
        bar = page.js("return document.getElementById('message').textContent")
        if "replay matched" not in bar:
            raise RuntimeError("page: " + bar)
        return took
    finally:
        page.close()
        server.shutdown()
        server.server_close()


def report(what, figures, unit="s", per=None):
    runs = ", ".join("%.3f" % f for f in figures)
    line = "%-58s median %.3f %s (runs %s)" % (what, statistics.median(figures), unit, runs)
    if per:
        line += "; %.5f of the run's length" % (statistics.median(figures) / per)
    print(line, flush=True)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/release/fizzlark")
    parser.add_argument("--site", default="build/web/site")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--long", default="")
    ARGS = parser.parse_args()
    ARGS.binary = os.path.abspath(ARGS.binary)
    work = tempfile.mkdtemp(prefix="fizz-watch-bench-")
    # Each replay's own score file goes into a folder of ours: others' programs clear /tmp.
    os.makedirs(os.path.join(work, "tmp"))
    os.environ["TMPDIR"] = os.path.join(work, "tmp")
    x = Xvfb()
    try:
        length_ms = int(ARGS.minutes * 60000)
        long_replay, long_s = record(os.path.join(work, "long"), script_of_games(length_ms // 10000, 10000), length_ms)
        short_replay, short_s = record(os.path.join(work, "short"), script_of_games(1, 10000), 9000)
        kept_dir = os.path.join(work, "kept")
        record(kept_dir, "60000 down Up\n65000 up Up\n67000 down Enter\n67040 up Enter\n", 70000)
        kept = kept_of(kept_dir)
        print("a run of %.1f s (%d games), a reference of %.1f s" % (
            long_s, open(long_replay).read().count(" game-over "), short_s))

        ref = [window(x, short_replay, ["--replay-speed=max"])[0] for _ in range(ARGS.runs)]
        report("window: the reference run at max speed", ref)
        runs = [("recorded headless", long_replay, long_s)]
        if ARGS.long:
            with open(ARGS.long) as f:
                text = f.read()
            last = text[:text.index("\noutcome\n")].rsplit("\n", 1)[1]
            runs.append(("recorded in a window", os.path.abspath(ARGS.long), int(last.split()[1][1:]) / 1e6))
        for what, replay, seconds in runs:
            whole = [window(x, replay, ["--replay-speed=max"])[0] for _ in range(ARGS.runs)]
            report("window: a %.0f s run %s, whole at max speed" % (seconds, what), whole)
            report("window: a seek to its end (less the reference)", [w - r for w, r in zip(whole, ref)],
                   per=seconds)

        watched = [window(x, kept)[0] for _ in range(ARGS.runs)]
        # The game: a second before its first key (1:00) to its entry (the kept replay's end).
        with open(kept) as f:
            kept_text = f.read()
        kept_s = int(kept_text[:kept_text.index("\noutcome\n")].rsplit("\n", 1)[1].split()[1][1:]) / 1e6
        game_s = kept_s - 59.0
        report("window: a kept replay watched to its entry", watched)
        report("window: its way to the game's first frame (less %.1f s)" % game_s, [w - game_s for w in watched])

        paused = [paused_cpu(x, long_replay) for _ in range(ARGS.runs)]
        idle = [idle_cpu(x) for _ in range(ARGS.runs)]
        report("window: CPU paused (share of a core)", paused, unit="")
        report("window: CPU at the start screen, idle (share of a core)", idle, unit="")

        if os.path.exists(os.path.join(ARGS.site, "fizzlark.wasm")):
            site = os.path.abspath(ARGS.site)
            data = [os.path.join(site, n) for n in ("fizzlark.002", "fizzlark.003")]
            page_long, page_long_s = record(os.path.join(work, "plong"), script_of_games(length_ms // 10000, 10000),
                                            length_ms, data)
            page_short, _ = record(os.path.join(work, "pshort"), script_of_games(1, 10000), 9000, data)
            pkept_dir = os.path.join(work, "pkept")
            record(pkept_dir, "60000 down Up\n65000 up Up\n67000 down Enter\n67040 up Enter\n", 70000, data)
            texts = [open(p).read() for p in (page_long, page_short, kept_of(pkept_dir))]
            ref = [page_seconds(site, texts[1], "&speed=max") for _ in range(ARGS.runs)]
            report("page: the reference run at max speed", ref)
            page_runs = [("recorded headless", texts[0], page_long_s)]
            if ARGS.long:
                page_runs.append(("recorded in a window", open(ARGS.long).read(), runs[-1][2]))
            for what, text, seconds in page_runs:
                whole = [page_seconds(site, text, "&speed=max") for _ in range(ARGS.runs)]
                report("page: a %.0f s run %s, whole at max speed" % (seconds, what), whole)
                report("page: a seek to its end (less the reference)", [w - r for w, r in zip(whole, ref)],
                       per=seconds)
            kept_s = int(texts[2][:texts[2].index("\noutcome\n")].rsplit("\n", 1)[1].split()[1][1:]) / 1e6
            watched = [page_seconds(site, texts[2], "") for _ in range(ARGS.runs)]
            report("page: a kept replay watched to its entry", watched)
            report("page: its way to the game's first frame (less %.1f s)" % (kept_s - 59.0),
                   [w - (kept_s - 59.0) for w in watched])
        else:
            print("page: %s is not built (cmake --preset web && cmake --build --preset web)" % ARGS.site)
    finally:
        x.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
