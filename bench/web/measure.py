#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Measures the web edition: page download size (gzip), time to the first start-up line, the
renderer's CPU at the start screen and in play (Chromium's own process CPU time over 10 s), the
same for a bare canvas drawn as often (bare_canvas.html: Chromium's own floor), and one 1,500-dot
frame in a page against the native build, measured in the same run.

With a native program (NATIVE_FIZZLARK, default build/release/fizzlark) it also runs
bench/window_cpu.sh on it in the same run and prints the page's CPU as multiples of the window's.

Usage: bench/web/measure.py [BUILD_WEB_DIR] [NATIVE_FRAME_1500] [NATIVE_FIZZLARK]
       (defaults build/web and build/release/bench/frame_1500; build the web preset first)
"""
import functools
import gzip
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

WEB = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/web")
NATIVE = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/release/bench/frame_1500")
NATIVE_PROGRAM = os.path.abspath(sys.argv[3] if len(sys.argv) > 3 else "build/release/fizzlark")
SECONDS = 10
# The page's own figures (first text line, draws) come from the browser test's hooks.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web", "page_hooks.js")) as f:
    PAGE_HOOKS = f.read()


NO_PADS = """
(function () {
  const add = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type) {
    if (type === "gamepadconnected" || type === "gamepaddisconnected") return;
    return add.apply(this, arguments);
  };
})();
"""


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for a in ["--headless=new", "--disable-gpu", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
              "--user-data-dir=" + profile, "--window-size=1024,800"]:
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_HOOKS})
    return driver


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except OSError:
                pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        for child in children.get(pid, []):
            found.append(child)
            todo.append(child)
    return found


def cpu_seconds(driver):
    """Cumulative CPU seconds (user + system, from /proc) of Chromium's renderer processes and
    of all its processes."""
    tick = os.sysconf("SC_CLK_TCK")
    renderer = total = 0.0
    for pid in descendants(driver.service.process.pid):
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        used = (int(fields[11]) + int(fields[12])) / tick
        total += used
        if b"--type=renderer" in cmdline:
            renderer += used
    return renderer, total


def share(driver, seconds, counters="[fizzTest.page.frames, fizzTest.page.rows]"):
    """Renderer and all-process CPU in % of a core, draws and rows drawn a second."""
    r0, a0 = cpu_seconds(driver)
    f0, n0 = driver.execute_script("return " + counters)
    time.sleep(seconds)
    r1, a1 = cpu_seconds(driver)
    f1, n1 = driver.execute_script("return " + counters)
    return 100 * (r1 - r0) / seconds, 100 * (a1 - a0) / seconds, (f1 - f0) / seconds, (n1 - n0) / seconds


def start_screen_without_pads(base):
    """The start screen's CPU in a browser of its own, the page's gamepad listeners left out:
    while a page listens, Chromium's browser process polls the pads 60 times a second."""
    profile = tempfile.mkdtemp(prefix="fizz-measure-")
    driver = browser(profile)
    try:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": NO_PADS})
        driver.get(base + "/site/index.html?seed=1")
        time.sleep(10)
        return share(driver, SECONDS)[1]
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    site = os.path.join(WEB, "site")
    files = sorted(f for f in os.listdir(site) if not f.endswith((".gz", ".br")))  # compressed copies
    raw = sum(os.path.getsize(os.path.join(site, f)) for f in files)
    packed = sum(len(gzip.compress(open(os.path.join(site, f), "rb").read(), 9)) for f in files)
    print("download: %d files, %.0f KB, %.0f KB gzip-compressed (-9)" % (len(files), raw / 1024, packed / 1024))

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=WEB))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_port
    floor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(
        Quiet, directory=os.path.dirname(os.path.abspath(__file__))))
    threading.Thread(target=floor.serve_forever, daemon=True).start()
    bench = "http://127.0.0.1:%d" % floor.server_port
    profile = tempfile.mkdtemp(prefix="fizz-measure-")
    driver = browser(profile)
    try:
        quiet = start_screen_without_pads(base)
        print("start screen without the gamepad listeners: all Chromium processes %.1f %%" % quiet)

        driver.get(base + "/site/index.html?seed=1")
        end = time.monotonic() + 30
        first = None
        while first is None and time.monotonic() < end:
            first = driver.execute_script("return fizzTest.page.firstTextAt")
            time.sleep(0.05)
        print("first start-up line on the canvas: %.0f ms after navigation" % first)

        time.sleep(8)  # at the start screen, waiting for Up
        r, a, fps, _ = share(driver, SECONDS)
        start = (r, a)
        print("start screen: renderer %.1f %% of a core, all Chromium processes %.1f %% (%.1f points over the same without the gamepad listeners),"
              " %.1f draws/s" % (r, a, max(a - quiet, 0), fps))

        ActionChains(driver).key_down(Keys.UP).pause(0.05).key_up(Keys.UP).perform()
        time.sleep(0.3)
        ActionChains(driver).key_down(Keys.LEFT).perform()  # a circle: the snake plays on
        r, a, fps, rows = share(driver, SECONDS)
        play = (r, a)
        size = driver.execute_script("const c = document.getElementById('display'); return [c.width, c.height]")
        ActionChains(driver).key_up(Keys.LEFT).perform()
        print("in play (speed 3, circling): renderer %.1f %% of a core, all Chromium processes %.1f %%, %.1f draws/s"
              " of %.0f rows on average, canvas %d x %d" % (r, a, fps, rows / max(fps, 1), size[0], size[1]))

        # The same canvas drawn as often and as much by a bare timer: what Chromium itself takes.
        driver.get(bench + "/bare_canvas.html?w=%d&h=%d&fps=%.1f&rows=%d"
                   % (size[0], size[1], fps, round(rows / max(fps, 1))))
        time.sleep(3)
        br, ba, bfps, _ = share(driver, SECONDS, "[draws, 0]")
        print("a bare canvas drawn as often (%.1f draws/s): renderer %.1f %%, all Chromium processes %.1f %%;"
              " the page %.1f x and %.1f x that" % (bfps, br, ba, play[0] / max(br, 0.1), play[1] / max(ba, 0.1)))

        native_out = subprocess.run([NATIVE], capture_output=True, text=True, check=True).stdout
        native = float(re.search(r"us_per_frame ([0-9.]+)", native_out).group(1))
        driver.get(base + "/bench/index.html")
        end = time.monotonic() + 120
        text = ""
        while "us_per_frame" not in text and time.monotonic() < end:
            text = driver.execute_script("return document.getElementById('out').textContent")
            time.sleep(0.2)
        page = float(re.search(r"us_per_frame ([0-9.]+)", text).group(1))
        print("one 1,500-dot frame: page %.2f us, native %.2f us: %.2f x native" % (page, native, page / native))
        if os.path.exists(NATIVE_PROGRAM):
            window = subprocess.run([os.path.join(os.path.dirname(__file__), "..", "window_cpu.sh"), str(SECONDS),
                                     NATIVE_PROGRAM], capture_output=True, text=True, check=True).stdout
            shares = {k: (float(a), float(x)) for k, a, x in re.findall(
                r"^  (start screen|play)\s+([0-9.]+) %.*X server\s+([0-9.]+) %", window, re.M)}
            native_start, native_play = shares["start screen"][0], shares["play"][0]
            display_play = shares["play"][1]
            print("native window (window_cpu.sh, same run): start screen %.1f %%, in play %.1f %% (its X server %.1f %%)"
                  % (native_start, native_play, display_play))
            print("page in play against the window: renderer %.1f x, all Chromium processes %.1f x"
                  % (play[0] / native_play, play[1] / native_play))
            print("the bare canvas against the window: renderer %.1f x, all Chromium processes %.1f x"
                  % (br / native_play, ba / native_play))
            # Chromium's figure holds its own compositing; the window's is done by the X server.
            print("all Chromium processes against the window and its X server together: %.1f x"
                  % (play[1] / (native_play + display_play)))
            # What the page aims at: its CPU in play within a small multiple of the window's, an
            # idle start screen, a download no larger than before the window's scaler came in.
            for what, value, limit, unit in (
                    ("renderer in play", play[0] / native_play, 2, " x the window"),
                    ("all Chromium processes in play", play[1] / native_play, 3, " x the window"),
                    ("all Chromium processes at the start screen", start[1], 1, " %"),
                    ("download, gzip", packed / 1024, 222, " KB")):
                print("goal: %s %.1f%s, at most %g: %s" % (what, value, unit, limit,
                                                           "met" if value <= limit else "NOT met"))
    finally:
        driver.quit()
        server.shutdown()
        floor.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
