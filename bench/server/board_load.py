#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The board server under measure, on this machine's loopback only, every loop bounded:
#  1. one 5-minute run played back headless (the work of one verification) against its play time;
#  2. board reads a second and their p99 (wrk) at rest and while 1,000 runs are sent and verified,
#     and the server's memory at rest and under that load (SQLite);
#  3. with --postgres (run inside tests/server/with_postgres.sh): verifications a second with 1, 2 and 4 workers.
# Usage: bench/server/board_load.py [--build=build/release] [--postgres] [--runs=1000]
import argparse, json, os, re, secrets, shutil, subprocess, sys, tempfile, threading, time, urllib.request, urllib.error

ap = argparse.ArgumentParser()
ap.add_argument("--build", default="build/release")
ap.add_argument("--postgres", action="store_true")
ap.add_argument("--runs", type=int, default=1000)
# As many as the server's HTTP threads: a kept-alive connection holds its thread, so more
# connections than threads measure the wait for a thread, not the board.
ap.add_argument("--connections", type=int, default=8)
args = ap.parse_args()
build = os.path.abspath(args.build)
game, server_bin = os.path.join(build, "fizzlark"), os.path.join(build, "fizzlark-server")
work = tempfile.mkdtemp(prefix="fizz-board-bench-")

def tap(t, key):
    return [f"{t} down {key}", f"{t + 40} up {key}"]

def record(script_lines, seed, name, extra=()):
    d = os.path.join(work, name)
    os.makedirs(d)
    with open(os.path.join(d, "script"), "w") as f:
        f.write("\n".join(script_lines) + "\n")
    subprocess.run([game, "--headless", f"--seed={seed}", "--script=script", "--record=run.replay", *extra],
                   cwd=d, check=True, stdout=subprocess.DEVNULL)
    return open(os.path.join(d, "run.replay")).read()

def last_time_ms(replay):
    times = re.findall(r" @(\d+) ", replay)
    return int(times[-1]) // 1000

# 1. A 5-minute game: Left held circles without meeting a wall; Esc ends it after 75,000 frames.
long_replay = record(["0 down Up", "0 down Left", "303339 down Esc", "303400 up Esc", "306000 down N"], 1, "long")
play_us = sum(int(p) for p in re.findall(r" game-over (\d+)", long_replay))
with open(os.path.join(work, "long.replay"), "w") as f:
    f.write(long_replay)
best = None
for _ in range(5):
    d = tempfile.mkdtemp(dir=work)
    t0 = time.perf_counter(); c0 = os.times()
    r = subprocess.run([game, "--headless", "--replay=" + os.path.join(work, "long.replay")], cwd=d,
                       capture_output=True, text=True)
    wall = time.perf_counter() - t0; c1 = os.times()
    cpu = (c1.children_user - c0.children_user) + (c1.children_system - c0.children_system)
    assert r.returncode == 0 and "replay matched" in r.stderr, r.stderr
    best = min(best or (wall, cpu), (wall, cpu))
print(f"verification: a run of {play_us / 1e6:.1f} s in play re-played in {best[0]:.3f} s wall, {best[1]:.3f} s CPU: "
      f"{play_us / 1e6 / best[0]:.0f} x faster than it was played (goal 300 x)")

# The scoring run: seed 1, Up held, 30 points at speed 3, named; 9.3 s on its clock.
scoring = record(["0 down Up", *tap(6000, "J"), *tap(6100, "O"), *tap(6600, "Enter"), *tap(8600, "N")], 1, "scoring")
# A board takes runs recorded in a window; the headless clock is the game's own pace.
scoring = scoring.replace("\nrecorded headless ", "\nrecorded window ", 1)
run_ms = last_time_ms(scoring)

class Server:
    def __init__(self, *extra):
        self.log = open(os.path.join(work, f"server-{time.time_ns()}.log"), "w+")
        self.p = subprocess.Popen([server_bin, "--listen=127.0.0.1:0", "--test-seed=1", "--rate-limit=0", *extra],
                                  cwd=work, stderr=self.log, stdout=subprocess.DEVNULL)
        for _ in range(500):
            self.log.seek(0)
            m = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", self.log.read())
            if m:
                self.port = int(m.group(1)); return
            time.sleep(0.02)
        raise SystemExit("the server did not start")
    def url(self, path): return f"http://127.0.0.1:{self.port}{path}"
    def call(self, path, body=None):
        req = urllib.request.Request(self.url(path), data=None if body is None else json.dumps(body).encode(),
                                     method="GET" if body is None else "POST")
        try:
            with urllib.request.urlopen(req, timeout=30) as r: return r.status, json.loads(r.read() or b"{}")
        except urllib.error.HTTPError as e: return e.code, json.loads(e.read() or b"{}")
    def rss_kib(self, field="VmRSS"):
        return int(re.search(field + r":\s+(\d+)", open(f"/proc/{self.p.pid}/status").read()).group(1))
    def stop(self):
        self.p.terminate(); self.p.wait(30)

def tickets(s, n):
    taken = time.time()
    out = [s.call("/api/v1/tickets", {})[1]["ticket"] for _ in range(n)]
    return out, taken

def send_all(s, ts, names):
    ids = []
    for t, name in zip(ts, names):
        for _ in range(600):  # bounded: a full queue answers 503, come back shortly
            code, body = s.call("/api/v1/runs", {"ticket": t, "name": name, "token": secrets.token_hex(32),
                                                 "replay": scoring})
            if code == 202: ids.append(body["id"]); break
            assert code == 503, (code, body)
            time.sleep(0.05)
    return ids

def wait_decided(s, ids, limit=600):
    deadline = time.time() + limit
    for i in ids:
        while time.time() < deadline and s.call(f"/api/v1/runs/{i}")[1].get("status") == "pending": time.sleep(0.05)

def wrk(s, seconds):
    out = subprocess.run(["wrk", "-t2", f"-c{args.connections}", f"-d{seconds}s", "--latency", s.url("/api/v1/boards/plain/3")],
                         capture_output=True, text=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)", out)
    p99ms = float(p99.group(1)) * {"us": 0.001, "ms": 1, "s": 1000}[p99.group(2)]
    return rate, p99ms

if shutil.which("wrk"):
    s = Server("--db=" + os.path.join(work, "load.db"), "--workers=4", f"--queue-limit={args.runs + 10}")
    # A board of 100 entries to read.
    ts, taken = tickets(s, 100)
    time.sleep(max(0, taken + (run_ms + 600) / 1000 - time.time()))
    wait_decided(s, send_all(s, ts, [f"p{i}" for i in range(100)]))
    rest_kib = s.rss_kib()
    rate0, p990 = wrk(s, 5)
    ts, taken = tickets(s, args.runs)
    time.sleep(max(0, taken + (run_ms + 600) / 1000 - time.time()))
    result = {}
    def load():
        t0 = time.time(); ids = send_all(s, ts, [f"q{i}" for i in range(len(ts))]); wait_decided(s, ids)
        result["seconds"] = time.time() - t0; result["ids"] = ids
    th = threading.Thread(target=load); th.start()
    rate1, p991 = wrk(s, 10)
    th.join()
    peak_kib = s.rss_kib("VmHWM")
    metrics = urllib.request.urlopen(s.url("/metrics")).read().decode()
    accepted = re.search(r"fizzlark_runs_accepted_total (\d+)", metrics).group(1)
    print(f"board reads (SQLite, 100 entries): at rest {rate0:.0f}/s p99 {p990:.2f} ms; while {len(result['ids'])} runs "
          f"were sent and verified ({result['seconds']:.1f} s, 4 workers, {accepted} accepted in all): {rate1:.0f}/s "
          f"p99 {p991:.2f} ms (ratio {rate1 / rate0:.2f})")
    print(f"server memory: {rest_kib / 1024:.1f} MiB at rest (100 entries), peak {peak_kib / 1024:.1f} MiB under that load")
    s.stop()

if args.postgres:
    base = f"postgresql://{os.environ['PGUSER']}@127.0.0.1:{os.environ['PGPORT']}"
    rates = {}
    for workers in (1, 2, 4):
        db = f"bench{workers}"
        subprocess.run(["psql", "-q", "-d", "postgres", "-c", f"DROP DATABASE IF EXISTS {db}", "-c", f"CREATE DATABASE {db}"],
                       check=True, stdout=subprocess.DEVNULL)
        s = Server(f"--db={base}/{db}", "--workers=0", "--queue-limit=10000")
        n = 60 * workers
        ts, taken = tickets(s, n)
        time.sleep(max(0, taken + (run_ms + 600) / 1000 - time.time()))
        ids = send_all(s, ts, [f"w{i}" for i in range(n)])
        w = subprocess.Popen([server_bin, f"--db={base}/{db}", "--verify-only", f"--workers={workers}"], cwd=work,
                             stderr=subprocess.DEVNULL)
        t0 = time.time(); wait_decided(s, ids); seconds = time.time() - t0
        w.terminate(); w.wait(30); s.stop()
        rates[workers] = n / seconds
        print(f"verifications on PostgreSQL with {workers} worker(s): {rates[workers]:.1f}/s ({n} runs in {seconds:.1f} s)")
    print(f"scaling: 2 workers {rates[2] / rates[1]:.2f} x, 4 workers {rates[4] / rates[1]:.2f} x one worker")
shutil.rmtree(work, ignore_errors=True)
