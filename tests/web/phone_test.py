#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The web edition on emulated phones in headless Chromium: touch, the name, fullscreen, layouts.

Usage: phone_test.py --site DIR --fizzlark BINARY (exit 77 when DIR has not been built)
FIZZ_WEB_KEEP=DIR keeps a screenshot of every layout looked at.
"""
import argparse
import functools
import http.server
import os
import shutil
import sys
import tempfile
import threading
import unittest

import browser_test as web
from browser_test import START_SCREEN_MS, TRACKER, headless, name_script, turned

# The phones looked at: portrait and landscape at dpr 3, and a small one.
PHONES = [(390, 844, 3), (844, 390, 3), (320, 568, 2)]

# Every visible button or field on the page: its box, in CSS pixels.
TARGETS = """
return Array.from(document.querySelectorAll('button, input')).filter(function (e) {
  const r = e.getBoundingClientRect(), style = getComputedStyle(e);
  return r.width > 0 && r.height > 0 && style.visibility !== 'hidden' && !e.closest('[hidden]');
}).map(function (e) {
  const r = e.getBoundingClientRect();
  return [e.id || e.dataset.key || e.textContent, r.left, r.top, r.right, r.bottom];
});
"""

# The elements a pinch could zoom: touch-action works as the meet of an element's and its
# ancestors' values, and only none or panning alone leave zoom out.
PINCHABLE = """
const still = function (e) {
  for (; e; e = e.parentElement) {
    const a = getComputedStyle(e).touchAction;
    if (a === 'none' || /^(pan-(x|y|left|right|up|down) ?)+$/.test(a)) return true;
  }
  return false;
};
return Array.from(document.querySelectorAll('body *')).filter(e => !still(e)).map(e => e.id || e.tagName);
"""


def gap(a, b):
    """The distance between two boxes (0 when they touch or overlap)."""
    dx = max(b[1] - a[3], a[1] - b[3], 0)
    dy = max(b[2] - a[4], a[2] - b[4], 0)
    return max(dx, dy)


class Phone(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        handler = functools.partial(web.QuietHandler, directory=web.ARGS.site)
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

    def phone(self, width, height, dpr=1):
        page = web.Page(self.server)
        self.pages.append(page)
        page.as_phone(width, height, dpr)
        return page

    def keep(self, page, name):
        folder = os.environ.get("FIZZ_WEB_KEEP")
        if folder:
            page.driver.save_screenshot(os.path.join(folder, name + ".png"))

    def waiting(self, page):
        page.wait("the game waiting for keys", lambda: page.js("return document.body.classList.contains('waiting')"))

    def typing(self, page, typing=True):
        page.wait("the name entry" if typing else "the name entered",
                  lambda: page.js("return document.body.classList.contains('typing')") == typing)

    def tap_at(self, page, x, y):
        page.touch("touchStart", (x, y, 1))
        page.wait_until("a short tap", page.now() + 50)
        page.touch("touchEnd")

    def tap_picture(self, page):
        left, top, right, bottom = page.rect("#display")
        self.tap_at(page, (left + right) / 2, (top + bottom) / 2)

    def test_every_layout_keeps_keys_large_apart_and_unzoomed(self):
        for width, height, dpr in PHONES:
            with self.subTest(phone="%dx%d" % (width, height)):
                page = self.phone(width, height, dpr)
                page.open("seed=1")
                self.waiting(page)
                self.assertLessEqual(page.js("return document.documentElement.scrollWidth"), width)
                targets = page.js(TARGETS)
                self.assertGreaterEqual(len(targets), 18, targets)  # the keys, the field and the bar
                for t in targets:
                    self.assertTrue(t[3] - t[1] >= 44 and t[4] - t[2] >= 44, "%s is smaller than 44 x 44" % (t,))
                    self.assertTrue(t[1] >= 0 and t[3] <= width and t[2] >= 0 and t[4] <= height, "%s is off the screen" % (t,))
                for i, a in enumerate(targets):
                    for b in targets[i + 1:]:
                        self.assertGreaterEqual(gap(a, b), 8, "%s and %s are too close" % (a[0], b[0]))
                # Esc is on the right, where no thumb steering left rests.
                left, top, right, bottom = page.rect("#escape-key")
                self.assertGreater(left, width / 2)
                # The speed keys read as the game's speeds.
                self.assertEqual(page.js("return Array.from(document.querySelectorAll('.digits button'), b => b.textContent)"),
                                 [str(n) for n in range(1, 11)])
                # No pinch zooms anywhere: every element, with what it is in, leaves zoom out
                # (headless Chromium does not zoom on a synthetic pinch, so the rules are read).
                self.assertEqual(page.js(PINCHABLE), [])
                self.keep(page, "start-%dx%d" % (width, height))
                self.assertEqual(page.console_problems(), [])
                page.close()
                self.pages.remove(page)

    def test_the_speed_keys_say_the_speed_the_game_shows(self):
        seed = 1
        frames, _ = headless(seed, "%d snap start\n%d down 0\n%d up 0\n%d snap one\n" % (
            START_SCREEN_MS, START_SCREEN_MS + 100, START_SCREEN_MS + 150, START_SCREEN_MS + 400), ["start", "one"])
        page = self.phone(390, 844)
        page.open("seed=%d&scale=1&no-aspect" % seed)
        page.wait_for_picture("the start screen", frames["start"])
        button = page.js("return Array.from(document.querySelectorAll('.digits button')).find(b => b.textContent === '1').dataset.key")
        page.touch_element("#touch-keys [data-key=%s]" % button)
        page.wait_for_picture("speed 1 on the screen", frames["one"])

    def test_a_name_typed_on_a_phone_with_its_keyboard_and_the_farewell(self):
        seed = 1
        _, scores = headless(seed, name_script("A"), [])
        page = self.phone(320, 568, 2)
        page.open("seed=%d" % seed)
        self.waiting(page)
        self.tap_picture(page)
        self.typing(page)
        # The field takes the keys at once, and the hint line says what to do.
        page.wait("the name field focused", lambda: page.js("return document.activeElement.id") == "name-field")
        self.assertIn("Type your name", page.js("return document.getElementById('legend').innerText"))
        # A phone's keyboard takes half the screen: the picture stays large enough to read.
        page.as_phone(320, 300, 2)
        page.wait("the picture fitted above the keyboard", lambda: page.rect("#display")[3] - page.rect("#display")[1] >= 180)
        left, top, right, bottom = page.rect("#name-field")
        self.assertLessEqual(bottom, 300)
        self.keep(page, "name-320x300")
        # A tap on the picture with no name typed saves nothing: it brings the field back.
        page.js("document.activeElement.blur()")
        self.tap_picture(page)
        page.wait_until("a while after the tap", page.now() + 800)
        self.assertTrue(page.js("return document.body.classList.contains('typing')"), "a blank name was saved")
        self.assertEqual(page.js("return document.activeElement.id"), "name-field")
        # Typed on the phone's keyboard, and a Backspace that comes without a key code.
        for ch in "Ab":
            before = page.canvas()
            page.driver.execute_cdp_cmd("Input.insertText", {"text": ch})
            page.wait_for_change("the letter %s on the screen" % ch, before)
        before = page.canvas()
        page.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": "keyDown", "key": "Backspace", "windowsVirtualKeyCode": 8})
        page.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Backspace", "windowsVirtualKeyCode": 8})
        page.wait_for_change("the letter b erased", before)
        self.tap_picture(page)  # with a name, the tap ends it
        self.typing(page, False)
        self.assertNotEqual(page.js("return document.activeElement.id"), "name-field")
        page.wait("the saved name", lambda: page.js("try { return Array.from(FS.readFile('/game/fizzlark.001')); } catch (e) { return null; }"))
        self.assertEqual(bytes(page.js("return Array.from(FS.readFile('/game/fizzlark.001'))")), scores)

        # The farewell: only Play again is left to press, and it is the big button.
        page.as_phone(320, 568, 2)
        # The prompt comes after the table is shown: N until the program ends.
        def answered():
            page.touch_element("#touch-keys [data-key=KeyN]")
            return page.wait_or_none(lambda: page.js("return fizzTest.page.ended"), 1.5)
        page.wait("the end of the program", answered)
        targets = page.js(TARGETS)
        names = [t[0] for t in targets]
        self.assertIn("again", names)
        self.assertFalse([n for n in names if n in ("KeyY", "KeyN", "Enter", "escape-key", "name-field", "Digit0")], names)
        area = {t[0]: (t[3] - t[1]) * (t[4] - t[2]) for t in targets}
        self.assertEqual(max(area, key=area.get), "again")
        self.keep(page, "farewell-320x568")
        self.assertEqual(page.console_problems(), [])

    def test_fullscreen_takes_the_keys_and_the_name_field(self):
        page = self.phone(390, 844, 3)
        page.open("seed=1")
        self.waiting(page)
        page.touch_element("#fullscreen")
        page.wait("fullscreen", lambda: page.js("return !!document.fullscreenElement"))
        self.assertTrue(page.js("const f = document.fullscreenElement; return ['name-field', 'touch-keys', 'escape-key', 'display']"
                                ".every(id => f.contains(document.getElementById(id)))"))

    def test_landscape_a_thumb_on_the_keys_column_steers_and_the_pause_is_shown(self):
        seed = 1
        page = self.phone(844, 390)
        page.open("seed=%d&scale=1&no-aspect" % seed)
        self.waiting(page)
        start = page.canvas()
        page.touch_element("#touch-keys [data-key=Digit9]")  # the slowest speed
        page.wait_for_change("the speed label", start)
        # A point on the keys column where no key is.
        column = page.rect("#controls")
        spot = page.js("""
          for (let y = innerHeight - 4; y > 0; y -= 6) {
            const e = document.elementFromPoint(arguments[0], y);
            if (e && !e.closest('button, input, a')) return [arguments[0], y];
          }
          return null;""", (column[0] + column[2]) / 2)
        self.assertIsNotNone(spot)
        page.js(TRACKER)
        self.tap_picture(page)
        page.wait_for_track("the snake under way", 175)
        t0 = page.now()
        page.touch("touchStart", (spot[0], spot[1], 1))
        page.wait_until("the right held", t0 + 250)
        page.touch("touchEnd")
        t1 = page.now()
        page.wait_until("a run after the right", t1 + 300)
        track = page.js("return fizzTrack")
        self.assertGreater(turned(track, (t0 - 150, t0), (t1 + 30, t1 + 180)), 0.35, "the keys column did not steer right")

        # Away and back: the pause is said over the picture.
        main = page.driver.current_window_handle
        page.driver.switch_to.new_window("tab")
        page.wait("the new tab in front", lambda: page.js("return document.visibilityState === 'visible'"))
        page.driver.close()
        page.driver.switch_to.window(main)
        page.wait("the pause", lambda: page.js("return fizzTest.page.paused"))
        notice = page.rect("#pause-notice")
        screen = page.rect("#screen")
        self.assertTrue(notice[2] > notice[0] and screen[0] <= notice[0] and notice[2] <= screen[2], (notice, screen))
        self.assertEqual(page.js("return document.getElementById('pause-notice').textContent"), "Paused: tap or press a key")
        self.keep(page, "paused-844x390")
        # A thumb that resumes and stays steers.
        t2 = page.now()
        page.touch("touchStart", (spot[0], spot[1], 1))
        page.wait_until("the right held after the pause", t2 + 600)
        page.touch("touchEnd")
        t3 = page.now()
        page.wait_until("a run after it", t3 + 300)
        self.assertFalse(page.js("return fizzTest.page.paused"))
        track = page.js("return fizzTrack")
        self.assertGreater(turned(track, (t2 + 20, t2 + 270), (t3 + 30, t3 + 180)), 0.35, "the held thumb did not steer")

    def test_loading_shows_a_start_card_and_a_missing_program_is_named_not_found(self):
        page = self.phone(390, 844, 3)
        page.driver.execute_cdp_cmd("Network.enable", {})
        page.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 50, "downloadThroughput": 400 * 1024, "uploadThroughput": 400 * 1024})
        page.open("seed=1")
        page.wait("the start card counting down", lambda: "KB left" in page.js(
            "return document.getElementById('start-card').innerText"), interval=0.02)
        self.assertIn("Fizzlark", page.js("return document.getElementById('start-card').innerText"))
        card = page.rect("#start-card")
        page.wait("the first picture", lambda: page.js("return fizzTest.page.frames") > 0, timeout=60)
        self.assertFalse(page.js("return document.getElementById('start-card').getClientRects().length"))
        picture = page.rect("#display")
        self.keep(page, "loaded-390x844")
        for a, b in zip(card, picture):
            self.assertLess(abs(a - b), 2, "the card %s is not the picture %s" % (card, picture))

        # A site without its program: the server's "not found" is said as such.
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(NoProgram, directory=web.ARGS.site))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            missing = self.phone(390, 844)
            missing.open("seed=1", server)
            missing.wait("the Retry button", lambda: missing.js("return !document.getElementById('retry').hidden"))
            said = missing.js("return document.getElementById('message').textContent")
            self.assertIn("fizzlark.wasm was not found on the server (it answered 404 Not Found)", said)
            self.assertNotIn("connection", said)
        finally:
            server.shutdown()
            server.server_close()

    def test_the_replay_panel_is_a_dialog_and_the_text_screens_are_read_out(self):
        page = web.Page(self.server)
        self.pages.append(page)
        page.open("seed=5")
        self.waiting(page)
        self.assertIn("Fizzlark v.1.31", page.js("return document.getElementById('spoken').textContent"))
        from selenium.webdriver.common.keys import Keys
        page.driver.find_element("id", "watch").click()
        self.assertTrue(page.js("return fizzTest.page.paused"), "the game went on behind the dialog")
        self.assertTrue(page.js("return document.getElementById('replays').contains(document.activeElement)"))
        page.js("window.fizzPushed = 0; const push = fizzTest.page.pushKey;"
                "fizzTest.page.pushKey = function () { fizzPushed++; return push.apply(this, arguments); };")
        page.tap(Keys.UP)
        page.tap("y")
        self.assertEqual(page.js("return fizzPushed"), 0, "a key reached the game from behind the dialog")
        self.assertTrue(page.js("return fizzTest.page.paused"))
        page.tap(Keys.ESCAPE)
        self.assertTrue(page.js("return document.getElementById('replays').hidden"))
        self.assertEqual(page.js("return document.activeElement.id"), "screen")
        page.tap(Keys.SHIFT)  # the pause ends with a key, as any
        self.assertFalse(page.js("return fizzTest.page.paused"))
        page.keys().key_down(Keys.ALT).key_down("x").pause(0.1).key_up("x").key_up(Keys.ALT).perform()
        page.wait("the farewell read out", lambda: "Fizzlark, made in" in page.js(
            "return document.getElementById('spoken').textContent"))
        page.log += page.driver.get_log("browser")
        self.assertEqual([e["message"] for e in page.log if e["level"] == "WARNING"], [])
        self.assertEqual(page.console_problems(), [])

    def test_a_new_version_is_offered_and_taken_on_a_tap(self):
        folder = tempfile.mkdtemp(prefix="fizz-update-")
        try:
            site = os.path.join(folder, "site")
            shutil.copytree(web.ARGS.site, site)
            server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(web.QuietHandler, directory=site))
            threading.Thread(target=server.serve_forever, daemon=True).start()
            page = web.Page(server)
            self.pages.append(page)
            page.open("seed=5")
            page.wait("the worker", lambda: page.js("return navigator.serviceWorker.getRegistration().then(r => !!(r && r.active))"))
            page.driver.refresh()
            page.wait("the page under its worker", lambda: page.js("return !!navigator.serviceWorker.controller"))
            with open(os.path.join(site, "sw.js"), "a") as f:
                f.write("// the next version\n")
            page.driver.refresh()
            page.js("window.fizzBefore = true")
            page.wait("the offer", lambda: page.js("return !!document.getElementById('reload')"), timeout=60)
            self.assertIn("A new version is ready", page.js("return document.getElementById('message').textContent"))
            page.driver.find_element("id", "reload").click()
            page.wait("the page again", lambda: page.js("return !window.fizzBefore && document.readyState === 'complete'"))
            page.wait("the new version in charge", lambda: page.js(
                "return navigator.serviceWorker.getRegistration().then(r => !!r.active && !r.waiting &&"
                " !!navigator.serviceWorker.controller)"))
            server.shutdown()
            server.server_close()
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class NoProgram(web.QuietHandler):
    def do_GET(self):
        if self.path.split("?")[0].endswith("/fizzlark.wasm"):
            return self.send_error(404)
        return super().do_GET()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--fizzlark", required=True)
    args, rest = parser.parse_known_args()
    args.site, args.fizzlark = os.path.abspath(args.site), os.path.abspath(args.fizzlark)
    args.server = ""
    web.ARGS = args
    if not os.path.exists(os.path.join(args.site, "fizzlark.wasm")):
        print("phone test: %s is not built (cmake --preset web && cmake --build --preset web)" % args.site)
        return 77
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
