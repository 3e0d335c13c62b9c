#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The board page in headless Chromium against a real fizzlark-server: names are text, watch
links open the web edition on the run's replay, nothing breaks the page's content policy.

Usage: board_page_test.py --server BINARY --fizzlark BINARY [--site DIR] [--shot FILE]
(exit 77 when Chromium or its driver is missing). Without a built site a stand-in page is served.
"""
import argparse, json, os, re, secrets, shutil, subprocess, sys, tempfile, time, urllib.request

NAMES = ["<script>", "<b>hi</b>&"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server", required=True)
    ap.add_argument("--fizzlark", required=True)
    ap.add_argument("--site", default="")
    ap.add_argument("--shot", default="")
    a = ap.parse_args()
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
    except ImportError:
        print("python3-selenium is not installed: skipped")
        return 77
    chromium = shutil.which("chromium") or "/usr/bin/chromium"
    driver_bin = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    if not (os.path.exists(chromium) and os.path.exists(driver_bin)):
        print("chromium or chromium-driver is not installed: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="fizz-board-page-")
    server = None
    driver = None
    try:
        site = a.site if a.site and os.path.exists(os.path.join(a.site, "index.html")) else ""
        if not site:  # a stand-in edition: the page it opens is what the link names
            site = os.path.join(work, "site")
            os.makedirs(site)
            with open(os.path.join(site, "index.html"), "w") as f:
                f.write("<!DOCTYPE html><title>stand-in</title><p>the web edition</p>\n")
        # The scoring run: seed 1, Up held, 30 points at speed 3.
        script = ["0 down Up"] + [f"{t} {d} {k}" for t0, k in ((6000, "J"), (6100, "O"), (6600, "Enter"), (8600, "N"))
                                  for t, d in ((t0, "down"), (t0 + 40, "up"))]
        with open(os.path.join(work, "script"), "w") as f:
            f.write("\n".join(script) + "\n")
        subprocess.run([a.fizzlark, "--headless", "--seed=1", "--script=script", "--record=run.replay"], cwd=work,
                       check=True, stdout=subprocess.DEVNULL)
        # A board takes runs recorded in a window: the headless clock is the game's own pace, which
        # an honest window's comes close to.
        replay = open(os.path.join(work, "run.replay")).read().replace("\nrecorded headless ", "\nrecorded window ", 1)
        run_ms = int(re.findall(r" @(\d+) ", replay)[-1]) // 1000

        log = open(os.path.join(work, "server.log"), "w+")
        server = subprocess.Popen([a.server, "--listen=127.0.0.1:0", "--db=board.db", "--test-seed=1", "--site=" + site],
                                  cwd=work, stderr=log, stdout=subprocess.DEVNULL)
        port = None
        for _ in range(500):
            log.seek(0)
            m = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", log.read())
            if m:
                port = int(m.group(1))
                break
            time.sleep(0.02)
        assert port, "the server did not start"
        base = f"http://127.0.0.1:{port}"

        def call(path, body=None):
            req = urllib.request.Request(base + path, data=None if body is None else json.dumps(body).encode(),
                                         method="GET" if body is None else "POST")
            with urllib.request.urlopen(req, timeout=30) as r:
                return json.loads(r.read())

        taken = time.time()
        tickets = [call("/api/v1/tickets", {})["ticket"] for _ in NAMES]
        time.sleep(max(0, taken + run_ms / 1000 + 0.6 - time.time()))
        ids = [call("/api/v1/runs", {"ticket": t, "name": n, "token": secrets.token_hex(32), "replay": replay})["id"]
               for t, n in zip(tickets, NAMES)]
        for i in ids:
            for _ in range(600):
                status = call(f"/api/v1/runs/{i}")["status"]
                if status != "pending":
                    break
                time.sleep(0.05)
            assert status == "accepted", (i, status)

        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for arg in ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                    "--user-data-dir=" + os.path.join(work, "profile"), "--window-size=900,700"]:
            options.add_argument(arg)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = webdriver.Chrome(service=Service(driver_bin), options=options)
        driver.get(base + "/")
        for _ in range(200):
            rows = driver.find_elements(By.CSS_SELECTOR, "#board tbody tr")
            if len(rows) == len(NAMES):
                break
            time.sleep(0.05)
        assert len(rows) == len(NAMES), f"{len(rows)} rows"
        shown = [r.find_element(By.CSS_SELECTOR, "td.name").text for r in rows]
        assert shown == NAMES, shown
        assert not driver.find_elements(By.CSS_SELECTOR, "#board script, #board b"), "a name became markup"
        assert "A test board" in driver.find_element(By.TAG_NAME, "body").text
        problems = [e["message"] for e in driver.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
        assert not problems, problems
        if a.shot:
            driver.save_screenshot(a.shot)
        link = rows[0].find_element(By.LINK_TEXT, "watch")
        want = f"/play/index.html?replay=/api/v1/runs/{ids[0]}/replay"
        assert link.get_attribute("href") == base + want, link.get_attribute("href")
        link.click()
        for _ in range(200):
            if driver.current_url == base + want:
                break
            time.sleep(0.05)
        assert driver.current_url == base + want, driver.current_url
        assert driver.title, "the web edition's page did not load"
        # The replay the page is sent to is the accepted run, for anyone to fetch.
        with urllib.request.urlopen(base + f"/api/v1/runs/{ids[0]}/replay") as r:
            assert r.read().decode() == replay
        print(f"board page: {len(NAMES)} names shown as text, watch link opened {want}")
        print("1 passed, 0 failed")
        return 0
    finally:
        if driver:
            driver.quit()
        if server:
            server.terminate()
            server.wait(30)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
