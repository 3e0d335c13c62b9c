#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Watching a replay: seeks, the way to a kept game, and the CPU while paused, window and page.

Usage: bench/watch.py [--binary build/release/fizzlark] [--site build/web/site] [--runs 3]
                      [--minutes 10] [--long REPLAY] [--cpu-only]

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
for 5 s of wall time; the same for the page in headless Chromium (all its processes, and its
renderer alone), a watch paused by its Pause button against the start screen, in turn.
Every figure is one per run, with their median. --cpu-only: those figures alone.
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


def page_site(site, replay_text):
    """The browser test's helpers, and the site served with replay_text as a board's run 7."""
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, "..", "tests", "web"))
    sys.path.insert(0, os.path.join(here, "web"))
    import browser_test as bt
    bt.ARGS = argparse.Namespace(site=site, fizzlark=ARGS.binary, server="")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(bt.ReplaySite, directory=site))
    server.replays = {"/api/v1/runs/7/replay": replay_text}
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return bt, server


def page_seconds(site, replay_text, query):
    """Headless Chromium watching replay_text on the page (a board's link) to its end: wall seconds."""
    bt, server = page_site(site, replay_text)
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


def page_cpu(site, replay_text=None):
    """CPU shares of a core over 5 s, of all Chromium's processes and of its renderer: the page
    watching replay_text paused, or without one, the page at the game's start screen, nothing pressed."""
    bt, server = page_site(site, replay_text or "")
    import measure  # bench/web: how Chromium's processes' CPU is read
    page = bt.Page(server)
    try:
        if replay_text:
            page.open("replay=/api/v1/runs/7/replay", server)
            line = lambda: page.js("const l = document.getElementById('watch-line'); return l ? l.textContent : ''")
            page.wait("the watch", lambda: "REPLAY" in line() and "paused" not in line())
            time.sleep(1.5)
            page.js("document.getElementById('watch-pause').click()")
            page.wait("the pause", lambda: "REPLAY paused" in line())
        else:
            page.open("seed=1", server)
            page.wait("the start-up", lambda: page.js("return fizzTest.page.firstTextAt !== null"))
            time.sleep(bt.START_SCREEN_MS / 1000 + 1)
        time.sleep(1)
        renderer, total = measure.cpu_seconds(page.driver)
        time.sleep(5)
        renderer1, total1 = measure.cpu_seconds(page.driver)
        if replay_text and "REPLAY paused" not in line():
            raise RuntimeError("page: the watch went on: " + line())
        if page.js("return fizzTest.page.ended"):
            raise RuntimeError("page: ended: " + page.js("return document.getElementById('message').textContent"))
        return (total1 - total) / 5, (renderer1 - renderer) / 5
    finally:
        page.close()
        server.shutdown()
        server.server_close()


def report_ratio(what, over, under):
    """over / under run by run (none where under read no CPU at all) and the ratio of the medians."""
    runs = ", ".join("%.2f" % (o / u) if u > 0 else "-" for o, u in zip(over, under))
    print("%-58s %.2f x of the medians (runs %s)" % (what, statistics.median(over) / max(statistics.median(under), 1e-9),
                                                    runs), flush=True)


def report(what, figures, unit="s", per=None):
    runs = ", ".join("%.3f" % f for f in figures)
    line = "%-58s median %.3f %s (runs %s)" % (what, statistics.median(figures), unit, runs)
    if per:
        line += "; %.5f of the run's length" % (statistics.median(figures) / per)
    print(line, flush=True)


def cpu(x, long_replay, site, has_page, work, length_ms):
    """CPU while paused against the start screen idling, the window's and the page's; the page's long
    replay (recorded with the shipped picture and font) and its length, for the page's seeks."""
    paused = [paused_cpu(x, long_replay) for _ in range(ARGS.runs)]
    idle = [idle_cpu(x) for _ in range(ARGS.runs)]
    report("window: CPU paused (share of a core)", paused, unit="")
    report("window: CPU at the start screen, idle (share of a core)", idle, unit="")
    report_ratio("window: paused over idle", paused, idle)
    if not has_page:
        return None
    data = [os.path.join(site, n) for n in ("fizzlark.002", "fizzlark.003")]
    page_long = record(os.path.join(work, "plong"), script_of_games(length_ms // 10000, 10000), length_ms, data)
    text = open(page_long[0]).read()
    paused, idle = [], []
    for _ in range(ARGS.runs):  # in turn, so that the machine's load falls on both alike
        idle.append(page_cpu(site))
        paused.append(page_cpu(site, text))
    report("page: CPU paused, all Chromium processes (share of a core)", [p[0] for p in paused], unit="")
    report("page: CPU at the start screen, idle, all Chromium processes", [i[0] for i in idle], unit="")
    report_ratio("page: paused over idle, all Chromium processes", [p[0] for p in paused], [i[0] for i in idle])
    report("page: CPU paused, renderer (share of a core)", [p[1] for p in paused], unit="")
    report("page: CPU at the start screen, idle, renderer", [i[1] for i in idle], unit="")
    report_ratio("page: paused over idle, renderer", [p[1] for p in paused], [i[1] for i in idle])
    return page_long


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/release/fizzlark")
    parser.add_argument("--site", default="build/web/site")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--long", default="")
    parser.add_argument("--cpu-only", action="store_true", help="only the CPU while paused, window and page")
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
        site = os.path.abspath(ARGS.site)
        has_page = os.path.exists(os.path.join(site, "fizzlark.wasm"))
        if not has_page:
            print("page: %s is not built (cmake --preset web && cmake --build --preset web)" % ARGS.site)
        if ARGS.cpu_only:
            cpu(x, long_replay, site, has_page, work, length_ms)
            return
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

        page_long = cpu(x, long_replay, site, has_page, work, length_ms)

        if has_page:
            data = [os.path.join(site, n) for n in ("fizzlark.002", "fizzlark.003")]
            page_long, page_long_s = page_long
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
    finally:
        x.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
