#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The first visit on a slow line: time from navigation to the first picture on the canvas, with
the page's service worker and without it (the same page with service workers taken out), each in
a fresh profile, through Chromium's network emulation (50 KB/s down, 400 ms latency). Prints every
run, the medians, their ratio (worker / none) and the requests each first visit made.

Usage: bench/web/first_visit.py [BUILD_WEB_DIR] [RUNS]   (default build/web, 3)
"""
import functools
import http.server
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

WEB = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/web")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
LINE = {"offline": False, "latency": 400, "downloadThroughput": 50 * 1024, "uploadThroughput": 50 * 1024}

# Each draw of the picture noted, before the page's own scripts.
FIRST_PICTURE = """
(function () {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function () {
    if (window.fizzFirstPicture === undefined && this.canvas.id === "display") window.fizzFirstPicture = performance.now();
    return put.apply(this, arguments);
  };
})();
"""
NO_WORKER = "delete Navigator.prototype.serviceWorker;"


class Counted(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def do_GET(self):
        self.server.requests.append(self.path)
        return super().do_GET()


def visit(url, server, worker):
    profile = tempfile.mkdtemp(prefix="fizz-first-visit-")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for a in ["--headless=new", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
              "--disable-sync", "--no-first-run", "--disable-quic", "--user-data-dir=" + profile, "--window-size=1024,800"]:
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)
    try:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": FIRST_PICTURE + ("" if worker else NO_WORKER)})
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.emulateNetworkConditions", LINE)
        server.requests = []
        driver.get(url)
        end = time.monotonic() + 120
        first = None
        while first is None and time.monotonic() < end:
            first = driver.execute_script("return window.fizzFirstPicture")
            time.sleep(0.05)
        if first is None:
            raise SystemExit("no picture within 120 s")
        if worker:  # what the worker then fetched for itself counts too
            end = time.monotonic() + 120
            while time.monotonic() < end and not driver.execute_script(
                    "return navigator.serviceWorker.getRegistration().then(r => !!(r && r.active))"):
                time.sleep(0.1)
        return first, len(server.requests)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Counted, directory=os.path.join(WEB, "site")))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/index.html?seed=1" % server.server_port
    times = {True: [], False: []}
    for _ in range(RUNS):
        for worker in (False, True):  # interleaved: a change in the machine's load falls on both
            ms, requests = visit(url, server, worker)
            times[worker].append(ms)
            print("%s: first picture %.0f ms, %d requests" % ("with the worker" if worker else "without it", ms, requests))
    with_worker, without = statistics.median(times[True]), statistics.median(times[False])
    print("median first picture: with the worker %.0f ms, without %.0f ms, ratio %.3f" % (with_worker, without, with_worker / without))
    server.shutdown()


if __name__ == "__main__":
    main()
