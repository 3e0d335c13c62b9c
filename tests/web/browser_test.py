#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The web edition in headless Chromium: the page against the headless harness, real key events.

Usage: browser_test.py --site DIR --fizzlark BINARY [--server FIZZLARK-SERVER]
(exit 77 when DIR has not been built; the ranked games need the board server)
Serves DIR on 127.0.0.1 itself; every browser gets a fresh profile, except where a test reloads.
"""
import argparse
import base64
import functools
import http.server
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request
import zlib

ARGS = None
# What the tests read from the page, put into each tab before the page's own scripts: the site
# itself has no test hooks.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "page_hooks.js")) as f:
    PAGE_HOOKS = f.read()
START_SCREEN_MS = 5500  # a headless run with the picture and font (and no score file yet) waits at the start screen
NAME_ENTRY_MS = 3400    # after Up: seed 1 has hit the wall and the name screen has faded in


def read_indexed_png(path):
    """(width, height, RGBA bytes) of an 8-bit indexed PNG, through its PLTE."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, plte = 8, b"", b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 3, "not 8-bit indexed"
        elif kind == b"PLTE":
            plte = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        f, row = line[0], bytearray(line[1:])
        for x in range(width):
            a = row[x - 1] if x else 0
            b = prev[x]
            c = prev[x - 1] if x else 0
            if f == 1: row[x] = (row[x] + a) & 255
            elif f == 2: row[x] = (row[x] + b) & 255
            elif f == 3: row[x] = (row[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        prev = row
    rgba = bytearray()
    for row in rows:
        for i in row:
            rgba += plte[3 * i:3 * i + 3] + b"\xff"
    palette = [bytes(plte[3 * i:3 * i + 3]) for i in range(len(plte) // 3)]
    return width, height, bytes(rgba), palette


def headless(seed, script, snaps, score_file=None, extra=()):
    """Runs the native program headless; returns {snap name: (w, h, rgba, palette)} and the score file."""
    work = tempfile.mkdtemp(prefix="fizz-web-")
    try:
        for name in ("fizzlark.002", "fizzlark.003"):
            shutil.copy(os.path.join(ARGS.site, name), work)
        if score_file is not None:
            with open(os.path.join(work, "fizzlark.001"), "wb") as f:
                f.write(score_file)
        with open(os.path.join(work, "input.txt"), "w") as f:
            f.write(script)
        run = subprocess.run([ARGS.fizzlark, "--headless", "--seed=%d" % seed, "--script=input.txt", *extra],
                             cwd=work, capture_output=True, timeout=60)
        assert run.returncode in (0, 124), run.stderr.decode()
        frames = {name: read_indexed_png(os.path.join(work, name + ".png")) for name in snaps}
        scores = os.path.join(work, "fizzlark.001")
        if not os.path.exists(scores):
            return frames, None
        with open(scores, "rb") as f:
            return frames, f.read()
    finally:
        shutil.rmtree(work)


def name_script(name):
    """The same keys as the page gets: Up at the start screen, a name, Enter, N."""
    t = START_SCREEN_MS + 100 + NAME_ENTRY_MS
    lines = ["%d snap start" % START_SCREEN_MS, "%d down Up" % (START_SCREEN_MS + 100),
             "%d up Up" % (START_SCREEN_MS + 150), "%d snap names" % t]
    for ch in name:
        t += 100
        if ch.isupper():
            lines += ["%d down LShift" % t, "%d down %s" % (t + 10, ch), "%d up %s" % (t + 20, ch),
                      "%d up LShift" % (t + 30)]
        else:
            lines += ["%d down %s" % (t, ch.upper()), "%d up %s" % (t + 20, ch.upper())]
    lines += ["%d down Enter" % (t + 200), "%d up Enter" % (t + 250), "%d snap prompt" % (t + 1700),
              "%d down N" % (t + 1800), "%d up N" % (t + 1850)]
    return "\n".join(lines) + "\n"


def record_headless(seed, script):
    """The native program's replay of a scripted run, recorded headless."""
    work = tempfile.mkdtemp(prefix="fizz-web-record-")
    try:
        for name in ("fizzlark.002", "fizzlark.003"):
            shutil.copy(os.path.join(ARGS.site, name), work)
        with open(os.path.join(work, "input.txt"), "w") as f:
            f.write(script)
        run = subprocess.run([ARGS.fizzlark, "--headless", "--seed=%d" % seed, "--script=input.txt",
                              "--record=run.replay"], cwd=work, capture_output=True, timeout=60)
        assert run.returncode == 0, run.stderr.decode()
        with open(os.path.join(work, "run.replay")) as f:
            return f.read()
    finally:
        shutil.rmtree(work)


def replay_headless(text, timeout=60):
    """(exit code, stderr) of the native program playing a replay back headless."""
    work = tempfile.mkdtemp(prefix="fizz-web-replay-")
    try:
        for name in ("fizzlark.002", "fizzlark.003"):
            shutil.copy(os.path.join(ARGS.site, name), work)
        with open(os.path.join(work, "watched.replay"), "w") as f:
            f.write(text)
        run = subprocess.run([ARGS.fizzlark, "--headless", "--replay=watched.replay"], cwd=work,
                             capture_output=True, timeout=timeout)
        return run.returncode, run.stderr.decode()
    finally:
        shutil.rmtree(work)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


class ReplaySite(QuietHandler):
    """The site with replays beside it, as a board serves them: /api/v1/runs/ID/replay."""

    def do_GET(self):
        text = self.server.replays.get(self.path)
        if text is None:
            return super().do_GET()
        data = text.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class RealBoard:
    """The real fizzlark-server on a free loopback port: a SQLite board whose tickets all have seed 1,
    serving the page itself under /play/ and playing every run again with the native program."""
    page_path = "/play/index.html"

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="fizz-board-")
        self.log_path = os.path.join(self.folder, "server.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                [ARGS.server, "--listen=127.0.0.1:0", "--db=board.db", "--test-seed=1",
                 "--site=" + ARGS.site, "--game=" + ARGS.fizzlark],
                cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
        self.server_port = 0
        deadline = time.time() + 30
        while not self.server_port and time.time() < deadline and self.process.poll() is None:
            found = re.search(r"listening on http://127\.0\.0\.1:([0-9]+)/", self.log())
            if found:
                self.server_port = int(found.group(1))
            else:
                time.sleep(0.05)
        if not self.server_port:
            self.close()
            raise AssertionError("the board server did not start: " + self.log())

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def get(self, path):
        with urllib.request.urlopen("http://127.0.0.1:%d%s" % (self.server_port, path), timeout=30) as r:
            data = r.read()
            return json.loads(data) if r.headers.get_content_type() == "application/json" else data

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class Page:
    """One headless Chromium on the page; profile kept when given."""

    def __init__(self, server, profile=None):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        self.server = server
        self.own_profile = profile is None
        self.profile = profile or tempfile.mkdtemp(prefix="fizz-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        arguments = ["--headless=new", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     "--disable-quic", "--user-data-dir=" + self.profile, "--window-size=900,700"]
        if os.geteuid() == 0:
            arguments.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        for a in arguments:
            options.add_argument(a)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
        self.driver = webdriver.Chrome(service=Service(driver), options=options)
        self.log = []
        self.hooked = set()  # the tabs that have the page hooks

    def as_phone(self, width=390, height=844, dpr=1):
        """A phone's viewport and touch screen; the page is opened after this."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": dpr, "mobile": True})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def touch(self, kind, *points):
        """One touch event through DevTools: kind touchStart, touchMove or touchEnd; points (x, y, id)."""
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for x, y, i in points]})

    def rect(self, selector):
        return self.js("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                       "return [r.left, r.top, r.right, r.bottom];", selector)

    def touch_element(self, selector):
        left, top, right, bottom = self.rect(selector)
        x, y = (left + right) / 2, (top + bottom) / 2
        self.touch("touchStart", (x, y, 1))
        time.sleep(0.05)
        self.touch("touchEnd")

    def open(self, query, server=None):
        server = server or self.server
        page = getattr(server, "page_path", "/index.html")
        self.visit("http://127.0.0.1:%d%s?%s" % (server.server_port, page, query))

    def visit(self, url):
        """Any address, the hooks in its tab for the pages it leads to."""
        tab = self.driver.current_window_handle
        if tab not in self.hooked:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_HOOKS})
            self.hooked.add(tab)
        self.driver.get(url)

    def close(self):
        self.driver.quit()
        if self.own_profile:
            shutil.rmtree(self.profile, ignore_errors=True)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def console_problems(self):
        self.log += self.driver.get_log("browser")
        return [e["message"] for e in self.log if e["level"] == "SEVERE"]

    def canvas(self):
        c = self.js("return fizzTest.pixels()")
        return c["width"], c["height"], base64.b64decode(c["rgba"])

    def wait(self, what, condition, timeout=30, interval=0.05):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            value = condition()
            if value:
                return value
            time.sleep(interval)
        raise AssertionError("timed out waiting for " + what)

    def wait_or_none(self, condition, timeout):
        try:
            return self.wait("", condition, timeout)
        except AssertionError:
            return None

    def wait_until(self, what, t):
        """Until the page's clock (performance.now(), ms) has passed t: the spans of play the
        checks measure are in the page's time, not the test's."""
        return self.wait(what, lambda: self.now() >= t, interval=0.005)

    def wait_for_change(self, what, picture):
        """Until the canvas shows something other than picture (a canvas() result)."""
        return self.wait(what, lambda: self.canvas() != picture)

    def wait_for_track(self, what, ms):
        """Until the head tracker (TRACKER) has followed the snake for ms."""
        return self.wait(what, lambda: self.js(
            "return fizzTrack.length > 0 && performance.now() - fizzTrack[0][0] >= arguments[0]", ms))

    def wait_for_picture(self, what, expected, timeout=30):
        """Until the canvas shows expected exactly; the message counts the pixels that differ."""
        w, h, rgba = expected[:3]
        last = [None]

        def same():
            got = self.canvas()
            last[0] = got
            return got[0] == w and got[1] == h and got[2] == rgba
        try:
            self.wait(what, same, timeout)
        except AssertionError:
            got = last[0]
            if got is None or got[:2] != (w, h):
                raise AssertionError("%s: canvas is %s, expected %dx%d" % (what, got and got[:2], w, h))
            diff = sum(1 for i in range(0, len(rgba), 4) if got[2][i:i + 4] != rgba[i:i + 4])
            keep = os.environ.get("FIZZ_WEB_KEEP")  # a folder: both pictures go there as PPM
            if keep:
                for label, pixels in (("page", got[2]), ("expected", rgba)):
                    with open(os.path.join(keep, "%s-%s.ppm" % (what.replace(" ", "_"), label)), "wb") as f:
                        f.write(b"P6 %d %d 255\n" % (w, h) + b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4)))
            raise AssertionError("%s: %d of %d pixels differ" % (what, diff, w * h))

    def keys(self):
        from selenium.webdriver.common.action_chains import ActionChains
        return ActionChains(self.driver)

    def tap(self, key, hold=0.05):
        self.keys().key_down(key).pause(hold).key_up(key).perform()

    def now(self):
        return self.js("return performance.now()")


# Where the snake's head is, frame by frame: the pixels that have become unlike the start screen
# (below the score strip) in the last 80 ms, when they lie together.
TRACKER = """
window.fizzTrack = [];
const canvas = document.getElementById('display');
const context = canvas.getContext('2d');
const W = canvas.width, H = canvas.height;
const baseline = context.getImageData(0, 0, W, H).data.slice();
const history = [];
function sample() {
  const d = context.getImageData(0, 0, W, H).data;
  const mask = new Uint8Array(W * H);
  for (let p = 25 * W; p < W * H; p++) {
    const i = 4 * p;
    if (d[i] !== baseline[i] || d[i + 1] !== baseline[i + 1] || d[i + 2] !== baseline[i + 2]) mask[p] = 1;
  }
  const now = performance.now();
  history.push([now, mask]);
  while (history.length > 1 && now - history[1][0] >= 80) history.shift();
  const old = history[0];
  if (now - old[0] >= 80) {
    let sx = 0, sy = 0, n = 0, x0 = W, x1 = -1, y0 = H, y1 = -1;
    for (let p = 0; p < W * H; p++) {
      if (!mask[p] || old[1][p]) continue;
      const x = p % W, y = (p / W) | 0;
      sx += x; sy += y; n++;
      x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
    }
    if (n > 0 && x1 - x0 <= 12 && y1 - y0 <= 12) fizzTrack.push([now, sx / n, sy / n]);
  }
  if (!window.fizzTrackStop) requestAnimationFrame(sample);
}
requestAnimationFrame(sample);
"""


def position(track, t):
    """Mean head position of the samples within 25 ms of t."""
    near = [p for p in track if abs(p[0] - t) <= 25]
    if not near:
        raise AssertionError("the head was not seen near %.0f ms" % t)
    return sum(p[1] for p in near) / len(near), sum(p[2] for p in near) / len(near)


def heading(track, a, b):
    (xa, ya), (xb, yb) = position(track, a), position(track, b)
    if (xb - xa) ** 2 + (yb - ya) ** 2 < 4:
        raise AssertionError("the head did not move between %.0f and %.0f ms" % (a, b))
    return math.atan2(yb - ya, xb - xa)


def turned(track, first, second):
    """From the heading over first (a, b) to the heading over second, in radians in screen axes:
    negative is the snake's left."""
    d = heading(track, *second) - heading(track, *first)
    return (d + math.pi) % (2 * math.pi) - math.pi


class WebEdition(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        handler = functools.partial(QuietHandler, directory=ARGS.site)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def setUp(self):
        self.pages = []

    def tearDown(self):
        for page in self.pages:
            page.close()

    def page(self, profile=None):
        page = Page(self.server, profile)
        self.pages.append(page)
        return page

    def at_the_start_screen(self, seed, before=None):
        """A page at its start screen, one picture to one VGA pixel, checked against the headless
        program's; `before` runs in the page before its own scripts."""
        frames, _ = headless(seed, "%d snap start\n%d close\n" % (START_SCREEN_MS, START_SCREEN_MS + 100), ["start"])
        page = self.page()
        if before:
            page.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": before})
        page.open("seed=%d&scale=1&no-aspect" % seed)
        page.wait_for_picture("the start screen", frames["start"])
        return page

    def at_the_slowest_speed(self, page):
        start = page.canvas()
        page.tap("9")
        page.wait_for_change("the speed label", start)

    def assert_replays_headless(self, replay_text, timeout=60):
        """The native program plays a replay the page kept to its recorded end, without a divergence;
        its stderr."""
        code, said = replay_headless(replay_text, timeout)
        self.assertEqual(code, 0, said)
        return said

    def test_start_up_start_screen_keys_kept_and_farewell(self):
        seed = 5
        page = self.at_the_start_screen(seed)
        self.assertIn("Memory...enough", page.js("return fizzTest.page.lines"))

        page.js("window.fizzSeen = []; window.addEventListener('keydown', e => fizzSeen.push([e.code, e.defaultPrevented]));")
        from selenium.webdriver.common.keys import Keys
        page.keys().key_down(Keys.CONTROL).key_down("f").key_up("f").key_up(Keys.CONTROL).perform()
        page.keys().key_down(Keys.ALT).key_down("x").pause(0.1).key_up("x").key_up(Keys.ALT).perform()
        seen = page.js("return fizzSeen")
        # The browser keeps its own shortcut; the game's keys are kept from it.
        self.assertEqual(seen, [["ControlLeft", False], ["KeyF", False], ["AltLeft", True], ["KeyX", True]])

        page.wait("the end of the program", lambda: page.js("return fizzTest.page.ended"))
        self.assertEqual(page.js("return fizzTest.page.exitCode"), 0)
        text = page.js("return fizzTest.page.text")
        self.assertIn("Fizzlark v.1.31 - a confused snake game", text)
        self.assertEqual(len([line for line in text.splitlines() if line.strip()]), 2, text)  # banner, farewell
        self.assertTrue(page.js("return !document.getElementById('again').hidden"))
        self.assertEqual(page.console_problems(), [])

    def test_arrows_steer_and_esc_ends_the_game(self):
        seed = 5
        page = self.at_the_start_screen(seed)
        from selenium.webdriver.common.keys import Keys
        self.at_the_slowest_speed(page)  # the turns stay short of a full circle
        page.js(TRACKER)
        page.tap(Keys.UP)
        page.wait_for_track("the snake under way", 325)  # the first span checked begins 300 ms back
        t0 = page.now()
        page.keys().key_down(Keys.LEFT).pause(0.25).key_up(Keys.LEFT).perform()
        t1 = page.now()
        page.wait_until("a straight run after Left", t1 + 450)
        t2 = page.now()
        page.keys().key_down(Keys.RIGHT).pause(0.25).key_up(Keys.RIGHT).perform()
        t3 = page.now()
        page.wait_until("a straight run after Right", t3 + 250)
        t4 = page.now()
        page.tap(Keys.ESCAPE)
        page.wait_until("a while after Esc", t4 + 650)
        page.js("window.fizzTrackStop = true")
        track = page.js("return fizzTrack")

        # A frame takes about 24 ms at this speed: 0.25 s of an arrow is about 0.7 radians.
        self.assertLess(abs(turned(track, (t0 - 300, t0 - 150), (t0 - 150, t0))), 0.15, "turned with no key held")
        self.assertLess(turned(track, (t0 - 150, t0), (t1 + 30, t1 + 180)), -0.35, "Left turns the snake to its left")
        self.assertLess(abs(turned(track, (t1 + 60, t1 + 210), (t2 - 150, t2))), 0.15, "kept turning after Left came up")
        self.assertGreater(turned(track, (t2 - 150, t2), (t3 + 30, t3 + 180)), 0.35, "Right turns the snake to its right")
        after = [p[1:] for p in track if p[0] > t4 + 300]
        self.assertLessEqual(len(set(map(tuple, after))), 1, "the snake moved on after Esc")
        self.assertEqual(page.console_problems(), [])

    def test_a_hidden_page_holds_the_game_and_releases_a_held_arrow(self):
        seed = 5
        page = self.at_the_start_screen(seed)
        from selenium.webdriver.common.keys import Keys
        self.at_the_slowest_speed(page)
        page.js(TRACKER)
        page.tap(Keys.UP)
        page.wait_for_track("the snake under way", 175)  # the first span checked begins 150 ms back
        tk = page.now()
        page.keys().key_down(Keys.LEFT).perform()  # held, and never released here
        page.wait_until("a turn to the left", tk + 300)
        page.js("window.addEventListener('blur', () => { window.fizzHiddenAt = performance.now(); })")
        main = page.driver.current_window_handle
        page.driver.switch_to.new_window("tab")  # this page is hidden and loses the keyboard
        page.wait("the new tab in front", lambda: page.js("return document.visibilityState === 'visible'"))
        page.wait_until("a second in the new tab", page.now() + 1000)  # its own clock
        page.driver.close()
        page.driver.switch_to.window(main)
        message = page.js("return document.getElementById('message').textContent")
        self.assertIn("Paused: tap or press a key", message)
        page.wait_until("a while back in front, paused", page.now() + 500)
        tr = page.now()
        held = page.js("return fizzTest.page.held()")
        self.assertGreater(held, 1000, "the game's clock went on while the page was hidden")
        # The resuming key does not reach the game: held, Right would turn the snake.
        page.keys().key_down(Keys.RIGHT).pause(0.25).key_up(Keys.RIGHT).perform()
        t0 = page.now()
        page.wait_until("a while back in front", t0 + 600)
        t1 = page.now()
        track = page.js("return fizzTrack")
        th = page.js("return window.fizzHiddenAt")
        self.assertNotIn("Paused", page.js("return document.getElementById('message').textContent"))
        self.assertLess(turned(track, (tk - 150, tk), (tk + 150, tk + 300)), -0.2, "Left was not held")
        # The tracker sees a change up to 80 ms late, and a frame under way when the page went
        # away may still end.
        before = [p for p in track if p[0] < th][-1]
        # Until the key, the head stays where it was when the page went away (unheld it would
        # move about 60 pixels in this time).
        for p in [p for p in track if th < p[0] < tr] + [[p for p in track if p[0] > tr][0]]:
            self.assertLess(math.hypot(p[1] - before[1], p[2] - before[2]), 10,
                            "the snake moved on while the page was hidden or before a key")
        # Left was let go when the page lost the keyboard; Right never reached the game.
        self.assertLess(abs(turned(track, (t0 + 50, t0 + 200), (t1 - 150, t1))), 0.15,
                        "a key stayed down, or the resuming key steered")
        self.assertEqual(page.console_problems(), [])

    def type_name(self, page, name, enter=True):
        from selenium.webdriver.common.keys import Keys
        for ch in name:
            before = page.canvas()
            if ch.isupper():
                # Held as long as fingers hold them: a make and break inside one poll is no press.
                page.keys().key_down(Keys.SHIFT).pause(0.05).key_down(ch.lower()).pause(0.05) \
                    .key_up(ch.lower()).pause(0.05).key_up(Keys.SHIFT).perform()
            else:
                page.tap(ch)
            page.wait_for_change("the letter %s on the screen" % ch, before)
        if enter:
            page.tap(Keys.RETURN)

    def test_typed_name_is_kept_across_a_reload(self):
        seed = 1
        script = name_script
        first, first_scores = headless(seed, script("Web"), ["start", "names", "prompt"])
        profile = tempfile.mkdtemp(prefix="fizz-chromium-")
        try:
            page = self.page(profile)
            page.open("seed=%d&scale=1&no-aspect" % seed)
            page.wait_for_picture("the start screen", first["start"])
            from selenium.webdriver.common.keys import Keys
            page.tap(Keys.UP)
            page.wait_for_picture("the name entry", first["names"])
            self.type_name(page, "Web")
            page.wait_for_picture("the prompt listing the name", first["prompt"])
            page.tap("n")
            page.wait("the end of the program", lambda: page.js("return fizzTest.page.ended"))
            stored = bytes(page.js("return Array.from(FS.readFile('/game/fizzlark.001'))"))
            self.assertEqual(stored, first_scores)
            # The place in the top ten is kept as a replay beside the scores, as on the desktop,
            # and a replay that plays back headless the same: the game ends at the same read.
            kept = page.js("return FS.readdir('/game/replays').filter(function (n) { return n.endsWith('.replay'); })")
            self.assertEqual(len(kept), 1, [e["message"] for e in page.driver.get_log("browser") if "replay" in e["message"]])
            self.assertRegex(kept[0], r"^speed\d\d-place01-score\d{5}-\d{8}-\d{6}\.replay$")
            replay_text = page.js("return FS.readFile('/game/replays/' + arguments[0], {encoding: 'utf8'})", kept[0])
            self.assert_replays_headless(replay_text)

            # The page again, in the same browser: the scores come back from its storage.
            second, _ = headless(seed, script("Two"), ["names", "prompt"], score_file=first_scores)
            page.driver.refresh()
            # With a score file the start-up has no wait, so its lines reach only the console.
            page.wait("the start-up lines", lambda: "Font...found." in page.js("return fizzTest.page.stdout"))
            self.assertIn("Top 10 data...found.", page.js("return fizzTest.page.stdout"))
            page.wait_for_picture("the start screen", first["start"])
            page.tap(Keys.UP)
            page.wait_for_picture("the second name entry", second["names"])
            self.type_name(page, "Two")
            page.wait_for_picture("the prompt listing both names", second["prompt"])
            self.assertEqual(page.console_problems(), [])
        finally:
            shutil.rmtree(profile, ignore_errors=True)

    def test_a_refused_storage_is_said_and_the_game_plays(self):
        seed = 5
        # As in a private window that keeps nothing: no IndexedDB at all.
        page = self.at_the_start_screen(seed, "Object.defineProperty(window, 'indexedDB', {get() { return undefined; }});")
        message = page.js("return document.getElementById('message').textContent")
        self.assertEqual(message, "This browser keeps no storage for the page: scores last for this visit only.")
        self.assertIn("Top 10 data...not found. New created.", page.js("return fizzTest.page.stdout"))
        self.assertFalse(page.js("return fizzTest.page.ended"))

    def test_a_chosen_disc_plays_through_web_audio_and_p_picks_a_track(self):
        seed = 5
        disc = tempfile.mkdtemp(prefix="fizz-web-disc-")
        try:
            subprocess.run([os.path.join(os.path.dirname(ARGS.fizzlark), "tools", "make_test_disc"), "bin", disc],
                           check=True, timeout=60)
            cue, image = os.path.join(disc, "disc.cue"), os.path.join(disc, "disc.bin")
            # The same seed and disc headless: its pictures, and the first frame its drive sounds.
            wav = os.path.join(disc, "out.wav")
            t = START_SCREEN_MS
            frames, _ = headless(seed, "%d snap start\n%d down 9\n%d up 9\n%d down Up\n%d up Up\n%d down Esc\n"
                                 "%d up Esc\n%d snap prompt\n%d close\n" % (t, t + 100, t + 150, t + 400, t + 450,
                                                                               t + 1400, t + 1450, t + 3500, t + 3600),
                                 ["start", "prompt"], extra=["--cdrom=" + cue, "--audio-out=" + wav])
            with open(wav, "rb") as f:
                data = f.read()
            pcm = data[data.find(b"data") + 8:]
            lefts = struct.unpack("<%dh" % (len(pcm) // 2), pcm)[0::2]
            first = next(v for v in lefts if v != 0)  # sector + 1 of the chosen track's first frame

            # First as a browser without an AudioWorklet hears it (the older node), then as the rest do.
            for worklet in (False, True):
                page = self.page()
                if not worklet:
                    page.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": "delete window.AudioWorkletNode;"})
                page.open("seed=%d&scale=1&no-aspect#disc" % seed)
                from selenium.webdriver.common.by import By
                from selenium.webdriver.common.keys import Keys
                chooser = page.driver.find_element(By.ID, "disc-chooser")
                page.wait("the disc chooser", chooser.is_displayed)
                self.assertIn("compressed tracks", chooser.text)
                self.assertIn("need the desktop edition", chooser.text)
                self.assertEqual(page.js("return fizzTest.page.lines"), [], "the game started before the disc was in")
                page.driver.find_element(By.ID, "disc-files").send_keys(cue + "\n" + image)
                page.wait_for_picture("the start screen with a disc", frames["start"])
                self.assertIn("Initializing CD-ROM drive(s)...", page.js("return fizzTest.page.stdout"))
                # Nothing sounds before a key: the drive waits for the page's sound.
                self.assertEqual(page.js("return fizzTest.page.sound.heard"), [])

                page.tap("9")
                heard = page.wait("the CD heard", lambda: (lambda h: h if len(h) >= 8 else None)(
                    page.js("return fizzTest.page.sound.heard")))
                self.assertEqual(heard[0], first, "the page's drive began elsewhere than the headless one")
                self.assertEqual(heard, sorted(heard), "the sectors heard did not move forward")
                self.assertGreater(heard[-1], heard[0], "the drive stood still")
                self.assertEqual(page.js("return fizzTest.page.sound.worklet"), worklet)
                if not worklet:
                    page.close()
                    self.pages.remove(page)

            waiting = page.canvas()
            page.tap(Keys.UP)
            page.wait_for_change("the game under way", waiting)
            page.tap(Keys.ESCAPE)
            page.wait_for_picture("the prompt", frames["prompt"])
            # The first play runs out at the lead-out first, so whatever starts a track now is P's.
            page.wait("the end of the first play", lambda: page.js("return fizzTest.page.sound.heard.slice(-1)[0]") == 0)
            before = page.js("return fizzTest.page.sound.heard.length")
            page.tap("p")
            starts = {1, 126, 266}  # the three tracks' first sectors, plus one

            def new_play():
                sound = page.js("return [fizzTest.page.sound.heard, fizzTest.page.sound.tails]")
                blocks = list(zip(*sound))[before:]
                return next((b for b in blocks if b[1] != 0), None)
            # What is queued of the old play (here its silence) is dropped: the new one begins a block.
            first_block = page.wait("a track begun by P", new_play, timeout=10)
            self.assertIn(first_block[0], starts, "P's play did not begin at a track's start")
            self.assertFalse(page.js("return fizzTest.page.ended"))
            self.assertEqual(page.console_problems(), [])
            # The sound plays on the audio thread: no deprecated node, no warning of one.
            self.assertEqual([e["message"] for e in page.log if "ScriptProcessor" in e["message"]], [])

            # Played again (the page loaded anew in this tab), the chosen disc is still in.
            page.driver.refresh()
            page.wait("the drive again", lambda: "Initializing CD-ROM drive(s)..." in page.js("return fizzTest.page.stdout"))
            self.assertIn("CD: disc.cue", page.js("return document.getElementById('message').textContent"))
        finally:
            shutil.rmtree(disc, ignore_errors=True)

    def test_a_phone_plays_by_touch(self):
        seed = 1
        first, scores = headless(seed, name_script("Web"), ["start", "names", "prompt"])
        page = self.page()
        page.as_phone()
        page.open("seed=%d&scale=1&no-aspect" % seed)
        page.wait_for_picture("the start screen", first["start"])
        # Everything on the screen: nothing wider than the phone, nothing below it.
        self.assertLessEqual(page.js("return document.documentElement.scrollWidth"), 390)
        for part in ("#display", "#touch-keys", "#bar", "#message", "#name-field"):
            left, top, right, bottom = page.rect(part)
            self.assertTrue(left >= 0 and right <= 390 and top >= 0 and bottom <= 844, "%s at %s" % (part, (left, top, right, bottom)))
        left, top, right, bottom = page.rect("#display")
        mid_y = (top + bottom) / 2

        page.touch("touchStart", ((left + right) / 2, mid_y, 1))  # a tap: Up at the start screen
        time.sleep(0.05)
        page.touch("touchEnd")
        page.wait_for_picture("the name entry", first["names"])
        page.touch_element("#name-field")
        self.assertEqual(page.js("return document.activeElement.id"), "name-field")
        for ch in "Web":
            before = page.canvas()
            page.driver.execute_cdp_cmd("Input.insertText", {"text": ch})
            page.wait_for_change("the letter %s on the screen" % ch, before)
        page.touch_element("#touch-keys [data-key=Enter]")
        page.wait_for_picture("the prompt listing the name", first["prompt"])
        self.assertEqual(bytes(page.js("return Array.from(FS.readFile('/game/fizzlark.001'))")), scores)

        page.touch("touchStart", ((left + right) / 2, mid_y, 1))  # a tap: yes at the prompt
        time.sleep(0.05)
        page.touch("touchEnd")
        page.wait_for_picture("the next start screen", first["start"])
        start = page.canvas()
        page.touch_element("#touch-keys [data-key=Digit9]")  # the slowest speed, as in the keyboard test
        page.wait_for_change("the speed label", start)
        page.js(TRACKER)
        page.touch("touchStart", ((left + right) / 2, mid_y, 1))
        time.sleep(0.05)
        page.touch("touchEnd")
        page.wait_for_track("the snake under way", 175)  # the first span checked begins 150 ms back
        t0 = page.now()
        page.touch("touchStart", (left + 20, mid_y, 1))  # the left half held
        time.sleep(0.25)
        page.touch("touchEnd")
        t1 = page.now()
        page.wait_until("a straight run after the left half", t1 + 450)
        t2 = page.now()
        page.touch("touchStart", (right - 20, mid_y, 2))
        time.sleep(0.25)
        page.touch("touchEnd")
        t3 = page.now()
        page.wait_until("a run after the right half", t3 + 300)
        page.js("window.fizzTrackStop = true")
        track = page.js("return fizzTrack")
        self.assertLess(turned(track, (t0 - 150, t0), (t1 + 30, t1 + 180)), -0.35, "the left half did not turn left")
        self.assertLess(abs(turned(track, (t1 + 60, t1 + 210), (t2 - 150, t2))), 0.15, "kept turning after the finger lifted")
        self.assertGreater(turned(track, (t2 - 150, t2), (t3 + 30, t3 + 180)), 0.35, "the right half did not turn right")
        self.assertFalse(page.js("return document.body.classList.contains('waiting')"), "the small keys stayed while playing")

        page.touch_element("#escape-key")
        page.wait("the prompt", lambda: page.js("return document.body.classList.contains('waiting')"))
        page.touch_element("#touch-keys [data-key=KeyN]")
        page.wait("the end of the program", lambda: page.js("return fizzTest.page.ended"))
        self.assertEqual(page.js("return fizzTest.page.exitCode"), 0)
        keep = os.environ.get("FIZZ_WEB_KEEP")
        if keep:
            page.driver.save_screenshot(os.path.join(keep, "phone-end.png"))
        self.assertEqual(page.console_problems(), [])

    def test_a_failed_download_says_so_and_retry_plays(self):
        page = self.page()
        page.driver.execute_cdp_cmd("Network.enable", {})
        page.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*fizzlark.wasm"]})
        page.open("seed=5&scale=9")
        page.wait("the Retry button", lambda: page.js("return !document.getElementById('retry').hidden"))
        message = page.js("return document.getElementById('message').textContent")
        self.assertIn("The game could not be loaded (fizzlark.wasm could not be fetched)", message)
        self.assertEqual(page.js("return document.activeElement.id"), "retry")
        page.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})
        from selenium.webdriver.common.keys import Keys
        page.keys().send_keys(Keys.ENTER).perform()  # the focused Retry: the keyboard reaches the buttons
        page.wait("the start-up lines", lambda: "Memory...enough" in page.js("return fizzTest.page.lines"))
        self.assertNotIn("could not be loaded", page.js("return document.getElementById('message').textContent"))
        # scale=9 is more than a 900 x 700 window holds: the largest whole scale that fits.
        page.wait("the picture", lambda: page.js("return fizzTest.page.frames") > 0)
        width, height = page.js("const r = document.getElementById('display').getBoundingClientRect(); return [r.width, r.height]")
        self.assertEqual((width, height), (640, 480))
        # The game's own icon is the page's, and the installed page's.
        icon = page.js("return fetch('icon-192.png').then(r => r.arrayBuffer()).then(b => Array.from(new Uint8Array(b).slice(0, 8)))")
        self.assertEqual(bytes(icon), b"\x89PNG\r\n\x1a\n")
        self.assertTrue(page.js("return document.querySelector('link[rel=icon]').href.endsWith('icon-192.png')"))

    def test_a_refused_option_goes_back_to_the_page_and_play_again_drops_it(self):
        page = self.page()
        page.open("aargh!&seed=x&scale=1")
        page.wait("the end of the program", lambda: page.js("return fizzTest.page.ended"))
        self.assertEqual(page.js("return fizzTest.page.exitCode"), 64)
        self.assertIn("--seed", page.js("return document.getElementById('message').textContent"))
        page.driver.find_element("id", "again").click()
        page.wait("the page again", lambda: "seed" not in page.driver.current_url)
        self.assertTrue(page.driver.current_url.endswith("index.html?aargh!&scale=1"), page.driver.current_url)
        page.wait("the start-up lines", lambda: "Memory...enough" in page.js("return fizzTest.page.lines"))

    def test_two_tabs_saving_keep_both_names(self):
        seed = 1
        first, _ = headless(seed, name_script("TabA"), ["start", "names"])
        page = self.page()
        from selenium.webdriver.common.keys import Keys

        def to_name_entry(name):
            page.open("seed=%d&scale=1&no-aspect" % seed)
            page.wait_for_picture("the start screen", first["start"])
            page.tap(Keys.UP)
            page.wait_for_picture("the name entry", first["names"])
            self.type_name(page, name, enter=False)

        to_name_entry("TabA")
        tab_a = page.driver.current_window_handle
        page.driver.switch_to.new_window("tab")  # A is held at its name, its table read before B's save
        to_name_entry("TabB")
        page.tap(Keys.RETURN)
        page.wait("B's prompt", lambda: page.js("return document.body.classList.contains('waiting')")
                  and b"TabB" in bytes(page.js("return Array.from(FS.readFile('/game/fizzlark.001'))")))
        page.driver.switch_to.window(tab_a)
        # A heard of B's table without saving anything itself.
        page.wait("A hearing of B's save", lambda: b"TabB" in bytes(page.js("return Array.from(FS.readFile('/game/fizzlark.001'))")))
        page.tap(Keys.SHIFT)  # resumes the held game, unseen by it
        page.tap(Keys.RETURN)
        page.wait("A's save", lambda: b"TabA" in bytes(page.js("return Array.from(FS.readFile('/game/fizzlark.001'))")))
        page.driver.switch_to.new_window("tab")
        page.open("seed=%d&scale=1&no-aspect" % seed)
        page.wait("the stored table", lambda: page.js("return fizzTest.page.running"))
        stored = bytes(page.js("return Array.from(FS.readFile('/game/fizzlark.001'))"))
        self.assertIn(b"TabA", stored)
        self.assertIn(b"TabB", stored)

    def test_two_tabs_keep_both_replays_whatever_the_order_of_saves_and_farewells(self):
        seed = 1
        first, _ = headless(seed, name_script("Alpha"), ["start", "names"])
        from selenium.webdriver.common.keys import Keys
        scores = "return Array.from(FS.readFile('/game/fizzlark.001'))"
        # A capital saves that tab's name, a small letter answers N at its prompt (the farewell).
        for order in ("ABab", "ABba", "BAab"):
            with self.subTest(order=order):
                page = self.page()
                tabs = {}
                for tab, name in (("a", "Alpha"), ("b", "Bravo")):
                    if tabs:
                        page.driver.switch_to.new_window("tab")
                    tabs[tab] = (page.driver.current_window_handle, name)
                    page.open("seed=%d&scale=1&no-aspect" % seed)
                    page.wait_for_picture("the start screen", first["start"])
                    page.tap(Keys.UP)
                    page.wait_for_picture("the name entry", first["names"])
                    self.type_name(page, name, enter=False)
                for step in order:
                    handle, name = tabs[step.lower()]
                    page.driver.switch_to.window(handle)
                    page.tap(Keys.SHIFT)  # resumes a tab held while it was hidden, unseen by the game
                    if step.isupper():
                        page.tap(Keys.RETURN)
                        page.wait(name + "'s prompt", lambda: page.js("return document.body.classList.contains('waiting')")
                                  and name.encode() in bytes(page.js(scores)))
                    else:
                        # The prompt comes after the table, whose time a hidden tab held: N until it ends.
                        def answered():
                            page.tap("n")
                            return page.js("return fizzTest.page.ended") or page.wait_or_none(
                                lambda: page.js("return fizzTest.page.ended"), 1.5)
                        page.wait(name + "'s farewell", answered)
                page.driver.switch_to.new_window("tab")
                page.open("seed=%d&scale=1&no-aspect" % seed)
                page.wait("the stored folder", lambda: page.js("return fizzTest.page.running"))
                stored = bytes(page.js(scores))
                self.assertIn(b"Alpha", stored)
                self.assertIn(b"Bravo", stored)
                kept = page.js("return FS.readdir('/game/replays').filter(n => n.endsWith('.replay'))"
                               ".map(n => FS.readFile('/game/replays/' + n, {encoding: 'utf8'}))")
                self.assertEqual(sorted(re.search(r' entry \d+ \d+ \d+ "(\w+)"', text).group(1) for text in kept),
                                 ["Alpha", "Bravo"])
                page.driver.find_element("id", "watch").click()
                listed = page.js("return document.getElementById('kept-replays').textContent")
                self.assertIn("Alpha", listed)
                self.assertIn("Bravo", listed)
                self.pages.remove(page)
                page.close()

    def test_once_installed_it_plays_offline(self):
        seed = 5
        frames, _ = headless(seed, "%d snap start\n%d close\n" % (START_SCREEN_MS, START_SCREEN_MS + 100), ["start"])
        page = self.page()
        page.open("seed=%d&scale=1&no-aspect" % seed)
        page.wait("the service worker", lambda: page.js(
            "return navigator.serviceWorker.getRegistration().then(r => !!(r && r.active))"))
        manifest = page.js("return fetch('manifest.webmanifest').then(r => r.json())")
        self.assertEqual((manifest["display"], manifest["orientation"]), ("standalone", "any"))
        page.driver.execute_cdp_cmd("Network.enable", {})
        page.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        page.open("seed=%d&scale=1&no-aspect" % seed)  # a new address too: the options are the page's
        page.wait_for_picture("the start screen with the network gone", frames["start"])
        self.assertTrue(page.js("return !!navigator.serviceWorker.controller"))
        self.assertEqual([p for p in page.console_problems() if "ERR_INTERNET_DISCONNECTED" not in p], [])
    def test_ranked_games_on_the_sites_board_and_the_token_kept(self):
        if not ARGS.server:
            self.skipTest("no fizzlark-server in this build (--server)")
        site = RealBoard()
        profile = tempfile.mkdtemp(prefix="fizz-chromium-")
        try:
            frames, _ = headless(1, name_script("Web"), ["start", "names", "prompt"])
            page = self.page(profile)
            from selenium.webdriver.common.keys import Keys

            def play_one(what):
                page.wait_for_picture(what + ": the start screen", frames["start"])
                page.tap(Keys.UP)
                page.wait_for_picture(what + ": the name entry", frames["names"])
                self.type_name(page, "Web")

            def bar():
                return page.js("return document.getElementById('message').textContent")

            def wait_bar(what, text):
                try:
                    page.wait(what, lambda: text in bar(), timeout=60)
                except AssertionError:
                    raise AssertionError("%s: the bar says %r; the board's lines %r; console %r; the server's log:\n%s" % (
                        what, bar(), page.js("return fizzBoard.lines"), page.driver.get_log("browser"), site.log()))

            def token():
                return page.js("return localStorage.getItem('fizzlark-board-token ' + location.origin + ' Web')")

            # No seed in the address: the ticket's seed 1 plays, so the pictures are seed 1's.
            page.open("scale=1&no-aspect", site)
            wait_bar("ranked from the start", "Ranked on 127.0.0.1:%d" % site.server_port)
            self.assertEqual(page.js("return document.querySelector('#message a').target"), "_blank")
            play_one("the first run")
            wait_bar("the first place in the bar", "Board: 1st of speed 3 (plain)")
            link = page.js("return document.querySelector('#message a').getAttribute('href')")
            self.assertEqual(link, "/")
            entries = site.get("/api/v1/boards/plain/3")["entries"]
            self.assertEqual([(e["place"], e["name"], e["score"]) for e in entries], [(1, "Web", 30)])
            self.assertRegex(token() or "", "^[0-9a-f]{64}$", "the secret the page made for the name, kept")
            first_token = token()
            # The board plays what it placed: the native program plays the page's replay and it matches.
            replay = site.get("/api/v1/runs/%d/replay" % entries[0]["run"]).decode()
            self.assertIn("\nseed 1\n", replay)
            self.assertIn("replay matched", self.assert_replays_headless(replay, timeout=120))

            # Another run in the same browser: its storage kept the token, which goes with the name
            # (without it the board would refuse the name).
            page.wait_for_picture("the first run's prompt", frames["prompt"])
            page.tap("n")
            page.wait("the end of the program", lambda: page.js("return fizzTest.page.ended"))
            page.driver.refresh()
            page.wait_for_picture("the second run's start screen", frames["start"])
            page.tap(Keys.UP)
            time.sleep(NAME_ENTRY_MS / 1000 + 1)
            self.type_name(page, "Web")
            wait_bar("the second place in the bar", "Board: 1st of speed 3 (plain)")
            self.assertEqual(token(), first_token)
            entries = site.get("/api/v1/boards/plain/3")["entries"]
            self.assertEqual([(e["place"], e["name"], e["score"]) for e in entries], [(1, "Web", 30)],
                             "each player's best run once")
            metrics = site.get("/metrics").decode()
            self.assertIn("fizzlark_runs_accepted_total 2\n", metrics)

            # A token the board does not take: its reason is shown, the game plays on.
            page.js("localStorage.setItem('fizzlark-board-token ' + location.origin + ' Web', '%s')" % ("e" * 64))
            time.sleep(2)  # the prompt
            page.tap("n")
            page.wait("the end of the program", lambda: page.js("return fizzTest.page.ended"))
            page.driver.refresh()
            page.wait_for_picture("the third run's start screen", frames["start"])
            page.tap(Keys.UP)
            time.sleep(NAME_ENTRY_MS / 1000 + 1)
            self.type_name(page, "Web")
            wait_bar("the refusal in the bar",
                     "Board: rejected: name: the name belongs to another player (its token is missing or wrong)")
            self.assertFalse(page.js("return fizzTest.page.ended"))
            time.sleep(2)  # the prompt: the game went on to it, and leaves by its own N
            page.tap("n")
            page.wait("the end of the third run", lambda: page.js("return fizzTest.page.ended"))
            self.assertEqual(page.js("return fizzTest.page.exitCode"), 0)
            # The browser logs the board's refusal (403) as a failed load; nothing else went wrong.
            refused = "/api/v1/runs - Failed to load resource: the server responded with a status of 403"
            self.assertEqual([p for p in page.console_problems() if refused not in p], [])

            # The board page's watch link, followed in a fresh browser, plays the placed run again.
            placed = site.get("/api/v1/boards/plain/3")["entries"][0]["run"]

            def runs_counted():
                return [line for line in site.get("/metrics").decode().splitlines() if line.startswith("fizzlark_runs_")]
            counted = runs_counted()
            viewer = self.page()
            viewer.visit("http://127.0.0.1:%d/" % site.server_port)
            href = "/play/index.html?replay=/api/v1/runs/%d/replay" % placed
            viewer.wait("the watch link on the board page", lambda: viewer.js(
                "return [...document.querySelectorAll('#board a')].map(a => a.getAttribute('href'))") == [href])
            self.assertEqual(viewer.js("return document.querySelector('#board td.name').textContent"), "Web")
            viewer.driver.find_element("css selector", "#board a").click()
            viewer.wait("the watching line", lambda: "Watching the replay of run %d (" % placed in viewer.js(
                "const bar = document.getElementById('message'); return bar ? bar.textContent : ''"))
            # Straight at the ranked game (a cut's last), with the controls.
            seen = []

            def ranked_game_on_the_line():
                seen.append(viewer.js("const l = document.getElementById('watch-line'); return l ? l.textContent : ''"))
                return re.search(r"REPLAY 1 x - game (\d+) of \1 - ", seen[-1])
            try:
                viewer.wait("the ranked game on the watch's line", ranked_game_on_the_line, timeout=20)
            except AssertionError:
                raise AssertionError("the watch's line said %r" % sorted(set(seen)))
            try:
                self.assert_watched_to_a_match(viewer, "the board's replay")
            except AssertionError:
                raise AssertionError("the bar says %r; console %r; the server's log:\n%s" % (
                    self.bar(viewer), viewer.driver.get_log("browser"), site.log()))
            self.assertTrue(viewer.js("return document.getElementById('download-replay').hidden"), "a watch is no run")
            self.assertEqual(viewer.console_problems(), [])
            self.assertEqual(runs_counted(), counted, "a watch sends no run")
        finally:
            site.close()
            shutil.rmtree(profile, ignore_errors=True)

    def test_a_ranked_page_goes_on_in_play_and_is_held_only_at_the_prompt(self):
        if not ARGS.server:
            self.skipTest("no fizzlark-server in this build (--server)")
        site = RealBoard()
        profile = tempfile.mkdtemp(prefix="fizz-chromium-")
        try:
            frames, _ = headless(1, name_script("Web"), ["start", "names", "prompt"])
            page = self.page(profile)
            from selenium.webdriver.common.keys import Keys

            def look_elsewhere():
                main = page.driver.current_window_handle
                page.driver.switch_to.new_window("tab")  # this page is hidden and loses the keyboard
                page.wait("the new tab in front", lambda: page.js("return document.visibilityState === 'visible'"))
                page.wait_until("a while in the new tab", page.now() + 500)
                page.driver.close()
                page.driver.switch_to.window(main)

            page.open("scale=1&no-aspect", site)
            page.wait_for_picture("the start screen", frames["start"])
            page.tap(Keys.UP)
            look_elsewhere()
            # No one stops a ranked game to think: it went on, and hit the wall as it would have.
            self.assertFalse(page.js("return fizzTest.page.paused"), "a ranked game held in play")
            self.assertEqual(page.js("return fizzTest.page.held()"), 0)
            page.wait_for_picture("the name entry", frames["names"])
            self.type_name(page, "Web")
            page.wait_for_picture("the prompt", frames["prompt"])
            look_elsewhere()
            page.wait("held at the prompt", lambda: page.js("return fizzTest.page.paused"))
            self.assertIn("Paused: tap or press a key", self.bar(page))
            page.tap("n")  # only ends the hold
            page.wait_until("a while back in front", page.now() + 500)
            self.assertFalse(page.js("return fizzTest.page.ended"), "the resuming N reached the game")
            page.tap("n")
            page.wait("the end of the run", lambda: page.js("return fizzTest.page.ended"))
            self.assertEqual(page.js("return fizzTest.page.exitCode"), 0)
            entries = site.get("/api/v1/boards/plain/3")["entries"]
            self.assertEqual([(e["name"], e["score"]) for e in entries], [("Web", 30)], site.log())
        finally:
            site.close()
            shutil.rmtree(profile, ignore_errors=True)

    def bar(self, page):
        return page.js("return document.getElementById('message').textContent")

    def watch_file(self, page, path):
        """The bar's Watch a replay..., then the file input; the page reloads to watch it."""
        if not page.driver.find_element("id", "replay-file").is_displayed():
            page.driver.find_element("id", "watch").click()
        page.driver.find_element("id", "replay-file").send_keys(path)

    def assert_watched_to_a_match(self, page, what):
        page.wait(what + " watched to its end", lambda: page.js("return fizzTest.page.ended"), timeout=60)
        self.assertIn("replay matched", self.bar(page), what)
        self.assertEqual(page.js("return fizzTest.page.exitCode"), 0, self.bar(page))

    def test_a_desktop_replay_is_watched_on_the_page_and_bad_ones_are_named(self):
        text = record_headless(1, name_script("Desk"))
        self.assertEqual(replay_headless(text)[0], 0)
        site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(ReplaySite, directory=ARGS.site))
        site.replays = {"/api/v1/runs/7/replay": text}
        threading.Thread(target=site.serve_forever, daemon=True).start()
        work = tempfile.mkdtemp(prefix="fizz-web-watch-")
        try:
            page = self.page()
            # The board's watch link: at the recorded pace, the game's own check at the end.
            page.open("replay=/api/v1/runs/7/replay", site)
            page.wait("the watching line", lambda: "Watching the replay" in self.bar(page))
            started = time.monotonic()
            self.assert_watched_to_a_match(page, "the linked replay")
            self.assertGreater(time.monotonic() - started, 6, "not watched at the recorded pace")
            self.assertTrue(page.js("return document.getElementById('download-replay').hidden"), "a watch is no run")

            # The same file chosen on the page.
            path = os.path.join(work, "desk.replay")
            with open(path, "w") as f:
                f.write(text)
            self.watch_file(page, path)
            page.wait("the chosen replay", lambda: "Watching the replay desk.replay" in self.bar(page))
            self.assert_watched_to_a_match(page, "the chosen replay")

            # One whose recorded entry is not the one the game makes: the game's check ends it
            # there, and the page says why.
            self.assertIn(' "Desk"\n', text)
            forged = os.path.join(work, "forged.replay")
            with open(forged, "w") as f:
                f.write(text.replace(' "Desk"\n', ' "Dusk"\n'))
            self.watch_file(page, forged)
            page.wait("the forged replay watched to its divergence", lambda: page.js("return fizzTest.page.ended"), timeout=60)
            self.assertEqual(page.js("return fizzTest.page.exitCode"), 65, self.bar(page))
            self.assertIn("replay diverged", self.bar(page))

            # Another site's address is not fetched: the page says so and the game plays.
            other = self.page()
            other.open("replay=http://localhost:%d/api/v1/runs/7/replay" % site.server_port, site)
            other.wait("the refusal", lambda: "Not watched: replays are watched from this site only" in self.bar(other))
            other.wait("the game instead", lambda: "Memory...enough" in other.js("return fizzTest.page.lines"))
            missing = self.page()
            missing.open("replay=/api/v1/runs/8/replay", site)
            missing.wait("the missing one", lambda: "could not be fetched (the site answered 404)" in self.bar(missing))

            # A corrupt file: the reader's line in the bar, and Play again plays.
            bad = os.path.join(work, "bad.replay")
            corrupt = text.replace("\nevents\n", "\nevents\nnot an event\n")
            with open(bad, "w") as f:
                f.write(corrupt)
            plain = self.page()
            plain.open("seed=5", site)
            self.watch_file(plain, bad)
            plain.wait("the end of the bad replay", lambda: plain.js("return fizzTest.page.ended && fizzTest.page.replay"))
            self.assertEqual(plain.js("return fizzTest.page.exitCode"), 64)
            self.assertRegex(self.bar(plain), r"--replay=/watch/bad.replay: .*line \d+")
            plain.driver.find_element("id", "again").click()
            plain.wait("the game after it", lambda: "Memory...enough" in plain.js("return fizzTest.page.stdout"))
            self.assertNotIn("Watching", self.bar(plain))
            # A corrupt one at an address: Play again drops it from the address.
            site.replays["/api/v1/runs/9/replay"] = corrupt
            plain.open("replay=/api/v1/runs/9/replay", site)
            plain.wait("the end of the bad address", lambda: plain.js("return fizzTest.page.ended"))
            self.assertRegex(self.bar(plain), r"--replay=/watch/replay: .*line \d+")
            plain.driver.find_element("id", "again").click()
            plain.wait("the address without it", lambda: "replay" not in plain.driver.current_url)
            plain.wait("the game after it", lambda: "Memory...enough" in plain.js("return fizzTest.page.stdout"))
            for p in (page, other):
                self.assertEqual(p.console_problems(), [])
        finally:
            site.shutdown()
            site.server_close()
            shutil.rmtree(work)

    def test_a_page_replay_is_downloaded_and_plays_on_the_desktop(self):
        seed = 1
        frames, _ = headless(seed, name_script("Web"), ["start", "names", "prompt"])
        downloads = tempfile.mkdtemp(prefix="fizz-web-downloads-")
        try:
            page = self.page()
            page.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
            page.open("seed=%d&scale=1&no-aspect" % seed)
            page.wait_for_picture("the start screen", frames["start"])
            download = page.driver.find_element("id", "download-replay")
            self.assertFalse(download.is_displayed())
            from selenium.webdriver.common.keys import Keys
            page.tap(Keys.UP)
            page.wait_for_picture("the name entry", frames["names"])
            self.type_name(page, "Web")
            page.wait_for_picture("the prompt listing the name", frames["prompt"])
            # The game's own replay, up to its entry, before the run is over.
            self.assertTrue(download.is_displayed())
            download.click()
            game = self.wait_for_download(page, downloads, "fizzlark-game-")
            page.tap("n")
            page.wait("the end of the program", lambda: page.js("return fizzTest.page.ended"))
            download.click()
            run = self.wait_for_download(page, downloads, "fizzlark-run-")
            run_path = self.last_path
            for name, text in (("the game's", game), ("the run's", run)):
                code, said = replay_headless(text)
                self.assertEqual(code, 0, name + ": " + said)
                self.assertIn("replay matched", said, name)
            self.assertIn("\nkept-game 1\n", game)
            self.assertIn("\nexit 0\n", run)
            # The kept ten are listed with their names, and download.
            page.driver.find_element("id", "watch").click()
            rows = page.js("return Array.from(document.querySelectorAll('#kept-replays li'), li => li.textContent)")
            self.assertEqual(len(rows), 1, rows)
            self.assertRegex(rows[0], r"^Speed \d+, place 1: Web, \d+ download watch$")
            kept = page.js("const a = document.querySelector('#kept-replays a');"
                           "return fetch(a.href).then(r => r.text()).then(t => [a.download, t])")
            self.assertRegex(kept[0], r"^speed\d\d-place01-score\d{5}-\d{8}-\d{6}\.replay$")
            self.assertEqual(kept[1], game)
            # The run's file back on the page: the same check there.
            self.watch_file(page, run_path)
            page.wait("the run's replay", lambda: "Watching the replay" in self.bar(page))
            self.assert_watched_to_a_match(page, "the downloaded run")
            self.assertEqual(page.console_problems(), [])
        finally:
            shutil.rmtree(downloads)

    def wait_for_download(self, page, folder, prefix):
        """The text of the newest finished download whose name starts with prefix."""
        def done():
            names = [n for n in os.listdir(folder) if n.startswith(prefix) and n.endswith(".replay")]
            return names[-1] if names else None
        name = page.wait("the download " + prefix, done)
        self.last_path = os.path.join(folder, name)
        with open(self.last_path) as f:
            return f.read()

    def test_a_gamepad_steers_and_a_lost_one_lets_go(self):
        seed = 5
        page = self.at_the_start_screen(seed)
        self.at_the_slowest_speed(page)
        # A pad in the standard layout, as the Gamepad API shows one, plugged in.
        page.js("""
            window.fizzPad = {index: 0, id: 'test pad', connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                              buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
            window.fizzPadIn = true;
            Object.defineProperty(navigator, 'getGamepads', {value: () => fizzPadIn ? [fizzPad, null] : [null, null]});
            window.dispatchEvent(new Event('gamepadconnected'));""")

        def button(i, down):
            page.js("fizzPad.buttons[arguments[0]] = {pressed: arguments[1], value: arguments[1] ? 1 : 0}", i, down)
        page.js(TRACKER)
        before = page.canvas()
        button(9, True)  # Start is Up: the game starts
        time.sleep(0.1)
        button(9, False)
        page.wait_for_change("the game under way", before)
        page.wait_for_track("the snake under way", 325)
        t0 = page.now()
        page.js("fizzPad.axes[0] = 0.9")  # the stick pushed right, long enough to head across
        time.sleep(0.5)
        page.js("fizzPad.axes[0] = 0.05")
        t1 = page.now()
        page.wait_until("a straight run after the stick", t1 + 450)
        t2 = page.now()
        button(14, True)  # the d-pad's left, held as the pad goes away
        time.sleep(0.25)
        page.js("fizzPadIn = false; window.dispatchEvent(new Event('gamepaddisconnected'))")
        t3 = page.now()
        page.wait_until("a straight run after the pad went", t3 + 450)
        t4 = page.now()
        page.js("window.fizzTrackStop = true")
        track = page.js("return fizzTrack")
        # The spans checked are the keyboard's (the page looks at its pads once a frame).
        self.assertGreater(turned(track, (t0 - 150, t0), (t1 + 30, t1 + 180)), 0.35, "the stick did not turn the snake right")
        self.assertLess(abs(turned(track, (t1 + 60, t1 + 210), (t2 - 150, t2))), 0.15, "kept turning after the stick came back")
        self.assertLess(turned(track, (t2 - 150, t2), (t3 + 30, t3 + 180)), -0.35, "the d-pad did not turn the snake left")
        self.assertLess(abs(turned(track, (t3 + 60, t3 + 210), (t4 - 150, t4))), 0.15, "a lost pad kept its key held")
        self.assertEqual(page.console_problems(), [])

    def test_the_4_3_picture_is_the_windows_scaler_output_at_the_canvas_size(self):
        seed = 5
        frames, _ = headless(seed, "%d snap start\n%d close\n" % (START_SCREEN_MS, START_SCREEN_MS + 100), ["start"])
        page = self.page()
        page.open("seed=%d&scale=2" % seed)
        page.wait("the 4:3 picture", lambda: page.js("return document.getElementById('display').width") > 320)
        w, h, css_w, css_h = page.js("const c = document.getElementById('display'), r = c.getBoundingClientRect();"
                                     "return [c.width, c.height, r.width, r.height]")
        self.assertEqual((w, h), (640, 480))
        self.assertEqual((css_w, css_h), (w, h), "the browser scales the canvas itself")
        sw, sh, rgba, palette = frames["start"]
        index = {}
        for i, colour in enumerate(palette):
            index.setdefault(colour, i)
        pixels = bytes(index[rgba[i:i + 3]] for i in range(0, len(rgba), 4))
        table = b"".join(palette[:256]).ljust(256 * 3, b"\0")
        scaled = subprocess.run([os.path.join(os.path.dirname(ARGS.fizzlark), "tools", "scale_picture"),
                                 str(sw), str(sh), str(w), str(h)], input=table + pixels, capture_output=True,
                                check=True, timeout=60).stdout
        page.wait_for_picture("the start screen stretched as the window does", (w, h, scaled))

    def test_the_site_carries_no_test_hooks(self):
        for name in os.listdir(ARGS.site):
            with open(os.path.join(ARGS.site, name), "rb") as f:
                self.assertNotIn(b"fizzTest", f.read(), name)
        page = self.page()
        page.hooked.add(page.driver.current_window_handle)  # as a player opens it
        page.open("seed=5")
        page.wait("the game running", lambda: page.js("return document.body.classList.contains('running')"))
        self.assertEqual(page.js("return [typeof fizzTest, Module.fizzPage.sound.record]"), ["undefined", None])

    def test_a_replay_is_watched_with_its_controls_on_a_phone(self):
        text = record_headless(1, name_script("Desk"))
        site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(ReplaySite, directory=ARGS.site))
        site.replays = {"/api/v1/runs/7/replay": text}
        threading.Thread(target=site.serve_forever, daemon=True).start()
        try:
            page = self.page()
            page.as_phone()
            page.open("replay=/api/v1/runs/7/replay&speed=2", site)
            page.wait("the watch's controls", lambda: page.js(
                "return !document.getElementById('watch-controls').hidden"))
            line = lambda: page.js("return document.getElementById('watch-line').textContent")
            # A thumb's size: every button and the bar.
            sizes = page.js("return [...document.querySelectorAll('#watch-buttons button, #watch-seek')]"
                            ".map(function (b) { const r = b.getBoundingClientRect(); return [r.width, r.height]; })")
            self.assertEqual(len(sizes), 11)
            for width, height in sizes:
                self.assertGreaterEqual(min(width, height), 44, sizes)
            page.wait("the speed from the address", lambda: "REPLAY 2 x" in line(), timeout=15)
            # Paused by a touch, the run's time stands, and the page idles.
            page.touch_element("#watch-pause")
            page.wait("the pause", lambda: "REPLAY paused" in line())
            stood = line()
            # Nothing in the controls is written again while the run stands: each write has the
            # page laid out and drawn once more.
            # Nor does the program wake up more often than the line's own few times a second.
            page.js("window.controlWrites = 0; new MutationObserver(function (m) { controlWrites += m.length; })"
                    ".observe(document.getElementById('watch-controls'),"
                    " {subtree: true, childList: true, attributes: true, characterData: true});"
                    "window.pausedTimers = 0; window.unwatchedTimeout = window.setTimeout;"
                    "window.setTimeout = function () { pausedTimers++; return unwatchedTimeout.apply(this, arguments); };")
            time.sleep(1)
            self.assertEqual(line(), stood)
            self.assertEqual(page.js("return controlWrites"), 0)
            self.assertLessEqual(page.js("window.setTimeout = unwatchedTimeout; return pausedTimers"), 8)
            self.assertEqual(page.js("return document.getElementById('watch-pause').textContent"), "Play")
            page.touch_element("#watch-buttons [data-command='7']")  # a frame on, still paused
            page.touch_element("#watch-pause")
            page.wait("going on", lambda: "REPLAY 2 x" in line())
            # Back 5 s: the page watches the same replay again from there, at that speed.
            page.touch_element("#watch-buttons [data-command='8']")
            page.wait("the watch again from a time", lambda: "from=" in page.js("return location.search"))
            self.assertIn("speed=2", page.js("return location.search"))
            page.wait("the controls again", lambda: "REPLAY 2 x" in page.js(
                "const l = document.getElementById('watch-line'); return l ? l.textContent : ''"), timeout=30)
            page.touch_element("#watch-buttons [data-command='2']")
            page.wait("faster", lambda: "REPLAY 4 x" in line())
            # The run is checked whole: the same verdict as the headless program's.
            self.assert_watched_to_a_match(page, "the steered replay")
            self.assertEqual(page.console_problems(), [])
        finally:
            site.shutdown()
            site.server_close()

    def test_unknown_page_option_is_named_on_the_page(self):
        page = self.page()
        page.open("sead=4")
        page.wait("the end of the program", lambda: page.js("return fizzTest.page.ended"))
        self.assertEqual(page.js("return fizzTest.page.exitCode"), 64)
        message = page.js("return document.getElementById('message').textContent")
        self.assertIn("'sead'", message)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--fizzlark", required=True)
    parser.add_argument("--server", default="", help="fizzlark-server, for the ranked games")
    ARGS, rest = parser.parse_known_args()
    ARGS.site, ARGS.fizzlark = os.path.abspath(ARGS.site), os.path.abspath(ARGS.fizzlark)
    ARGS.server = os.path.abspath(ARGS.server) if ARGS.server else ""
    if not os.path.exists(os.path.join(ARGS.site, "fizzlark.wasm")):
        print("browser test: %s is not built (cmake --preset web && cmake --build --preset web)" % ARGS.site)
        return 77
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
