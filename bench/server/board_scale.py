#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The board at scale, on this machine's loopback only, every loop bounded:
#  1. board reads a second and their p99 at -c32 (wrk) with 100 accepted runs and with --runs
#     (default 1,000,000, made by fill_board.py straight into the database), and /healthz beside;
#  2. verifications a second for 1, 2 and 4 workers (and 8 on PostgreSQL) in --verify-only workers;
#  3. submit to decision over loopback for a run rejected at once and for a real run, against the
#     verification's own time (the re-play alone, measured in the same run).
# SQLite always; PostgreSQL too with --postgres (run inside tests/server/with_postgres.sh).
# Usage: bench/server/board_scale.py [--build=build/release] [--postgres] [--runs=1000000] [--repeat=3]
import argparse, atexit, json, os, re, secrets, shutil, statistics, subprocess, sys, tempfile, time, urllib.request, urllib.error

ap = argparse.ArgumentParser()
ap.add_argument("--build", default="build/release")
ap.add_argument("--postgres", action="store_true")
ap.add_argument("--runs", type=int, default=1_000_000)
ap.add_argument("--repeat", type=int, default=3)
ap.add_argument("--seconds", type=int, default=10)
ap.add_argument("--only", default="reads,verify,latency")
ap.add_argument("--no-sqlite", action="store_true", help="with --postgres: PostgreSQL alone")
args = ap.parse_args()
build = os.path.abspath(args.build)
game, server_bin = os.path.join(build, "fizzlark"), os.path.join(build, "fizzlark-server")
here = os.path.dirname(os.path.abspath(__file__))
work = tempfile.mkdtemp(prefix="fizz-board-scale-")
only = set(args.only.split(","))

def tap(t, key):
    return [f"{t} down {key}", f"{t + 40} up {key}"]

def record(script_lines, seed, name):
    d = os.path.join(work, name)
    os.makedirs(d)
    with open(os.path.join(d, "script"), "w") as f:
        f.write("\n".join(script_lines) + "\n")
    subprocess.run([game, "--headless", f"--seed={seed}", "--script=script", "--record=run.replay"],
                   cwd=d, check=True, stdout=subprocess.DEVNULL)
    return open(os.path.join(d, "run.replay")).read()

scoring = record(["0 down Up", *tap(6000, "J"), *tap(6100, "O"), *tap(6600, "Enter"), *tap(8600, "N")], 1, "scoring")
# A board takes runs recorded in a window; the headless clock is the game's own pace.
scoring = scoring.replace("\nrecorded headless ", "\nrecorded window ", 1)
# One player's secret for every name sent here: a name is held by the secret its first run sent.
token = secrets.token_hex(32)
run_ms = int(re.findall(r" @(\d+) ", scoring)[-1]) // 1000

started = []  # every process this script starts, ended when it ends however it ends

@atexit.register
def end_all():
    for p in started:
        if p.poll() is None:
            p.kill(); p.wait()

class Server:
    def __init__(self, *extra, log_name="server"):
        self.log = open(os.path.join(work, f"{log_name}-{time.time_ns()}.log"), "w+")
        # As many HTTP threads as wrk's connections, as when the front held a thread per
        # kept-alive connection, so the figures compare with those measured then.
        self.p = subprocess.Popen([server_bin, "--listen=127.0.0.1:0", "--test-seed=1", "--rate-limit=0",
                                   "--threads=32", f"--game={game}", *extra],
                                  cwd=work, stderr=self.log, stdout=subprocess.DEVNULL)
        started.append(self.p)
        for _ in range(6000):
            self.log.seek(0)
            m = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", self.log.read())
            if m:
                self.port = int(m.group(1)); return
            if self.p.poll() is not None: break
            time.sleep(0.02)
        self.log.seek(0)
        raise SystemExit("the server did not start: " + self.log.read())
    def url(self, path): return f"http://127.0.0.1:{self.port}{path}"
    def call(self, path, body=None):
        req = urllib.request.Request(self.url(path), data=None if body is None else json.dumps(body).encode(),
                                     method="GET" if body is None else "POST")
        try:
            with urllib.request.urlopen(req, timeout=30) as r: return r.status, json.loads(r.read() or b"{}")
        except urllib.error.HTTPError as e: return e.code, json.loads(e.read() or b"{}")
    def queued(self):
        text = urllib.request.urlopen(self.url("/metrics"), timeout=30).read().decode()
        return int(re.search(r"fizzlark_queue_length (\d+)", text).group(1))
    def stop(self):
        self.p.terminate(); self.p.wait(60)

def wrk(s, path):
    out = subprocess.run(["wrk", "-t4", "-c32", f"-d{args.seconds}s", "--latency", s.url(path)],
                         capture_output=True, text=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)", out)
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)|Socket errors: (.*)", out)
    return rate, float(p99.group(1)) * {"us": 0.001, "ms": 1, "s": 1000}[p99.group(2)], errors.group(0) if errors else ""

def median_of(samples, i): return statistics.median(x[i] for x in samples)

def runs_text(samples):
    return ", ".join(f"{r:.0f}/s p99 {p:.2f} ms{(' (' + e + ')') if e else ''}" for r, p, e in samples)

stores = [] if args.no_sqlite else [("SQLite", lambda name: os.path.join(work, name + ".db"))]
if args.postgres:
    base = f"postgresql://{os.environ['PGUSER']}@127.0.0.1:{os.environ['PGPORT']}"
    def pg_db(name):
        subprocess.run(["psql", "-q", "-d", "postgres", "-c", f"DROP DATABASE IF EXISTS {name}", "-c",
                        f"CREATE DATABASE {name}"], check=True, stdout=subprocess.DEVNULL)
        return f"{base}/{name}"
    stores.append(("PostgreSQL", pg_db))

def tickets(s, n):
    taken = time.time()
    return [s.call("/api/v1/tickets", {})[1]["ticket"] for _ in range(n)], taken

# 1. Reads.
if "reads" in only:
    for store, make in stores:
        figures = {}
        for runs in (100, args.runs):
            db = make(f"reads{runs}")
            # 100 runs of 100 players on the one board read, or the many spread over every board:
            # either way the board read holds 100 entries.
            subprocess.run([sys.executable, os.path.join(here, "fill_board.py"), f"--server={server_bin}",
                            f"--db={db}", f"--runs={runs}", *(["--one-board", "--players=100"] if runs <= 100 else [])],
                           check=True, stdout=subprocess.DEVNULL)
            s = Server(f"--db={db}", "--workers=0")
            wrk(s, "/api/v1/boards/plain/3")  # warm
            board = [wrk(s, "/api/v1/boards/plain/3") for _ in range(args.repeat)]
            health = [wrk(s, "/healthz") for _ in range(args.repeat)]
            rss = int(re.search(r"VmHWM:\s+(\d+)", open(f"/proc/{s.p.pid}/status").read()).group(1))
            s.stop()
            figures[runs] = board
            print(f"{store}, {runs} accepted runs: board reads median {median_of(board, 0):.0f}/s p99 "
                  f"{median_of(board, 1):.2f} ms [{runs_text(board)}]; /healthz median {median_of(health, 0):.0f}/s "
                  f"p99 {median_of(health, 1):.2f} ms [{runs_text(health)}]; peak memory {rss / 1024:.1f} MiB",
                  flush=True)
        small, large = median_of(figures[100], 0), median_of(figures[args.runs], 0)
        p99 = median_of(figures[args.runs], 1)
        print(f"{store}: {args.runs} runs read at {large / small:.2f} x the rate of 100 runs "
              f"(goal: at least 2,000/s, p99 under 20 ms, within 1.5 x: "
              f"{'met' if large >= 2000 and p99 < 20 and small / large <= 1.5 else 'NOT met'})", flush=True)

# 2. Verifications a second.
if "verify" in only:
    for store, make in stores:
        rates = {}
        for workers in ((1, 2, 4, 8) if store == "PostgreSQL" else (1, 2, 4)):
            samples = []
            for rep in range(args.repeat):
                db = make(f"verify{workers}x{rep}")
                s = Server(f"--db={db}", "--workers=0", "--queue-limit=100000")
                n = 100 * workers
                ts, taken = tickets(s, n)
                time.sleep(max(0, taken + (run_ms + 600) / 1000 - time.time()))
                for t in ts:
                    code, body = s.call("/api/v1/runs", {"ticket": t, "name": "w", "token": token, "replay": scoring})
                    assert code == 202, (code, body)
                w = subprocess.Popen([server_bin, f"--db={db}", "--verify-only", f"--workers={workers}",
                                      f"--game={game}"], cwd=work, stderr=subprocess.DEVNULL)
                started.append(w)
                t0 = time.time()
                while s.queued() > 0 and time.time() - t0 < 600: time.sleep(0.02)
                seconds = time.time() - t0
                w.terminate(); w.wait(60); s.stop()
                samples.append(n / seconds)
            rates[workers] = statistics.median(samples)
            print(f"{store}: verifications with {workers} worker(s): median {rates[workers]:.1f}/s "
                  f"[{', '.join(f'{r:.1f}' for r in samples)}]", flush=True)
        print(f"{store}: 2 workers {rates[2] / rates[1]:.2f} x, 4 workers {rates[4] / rates[1]:.2f} x one worker"
              + (f", 8 workers {rates[8] / rates[1]:.2f} x" if 8 in rates else "")
              + (" (goal 2.5 x at 4: " + ("met" if rates[4] / rates[1] >= 2.5 else "NOT met") + ")"
                 if store == "SQLite" else ""), flush=True)

# 3. Submit to decision, one run at a time, against the verification's own time.
if "latency" in only:
    alone = []
    d = os.path.join(work, "alone")
    os.makedirs(d)
    with open(os.path.join(d, "run.replay"), "w") as f: f.write(scoring)
    for _ in range(7):
        t0 = time.perf_counter()
        r = subprocess.run([game, "--headless", "--replay=run.replay"], cwd=d, capture_output=True, text=True)
        alone.append((time.perf_counter() - t0) * 1000)
        assert "replay matched" in r.stderr, r.stderr
    own = statistics.median(alone)
    s = Server(f"--db={os.path.join(work, 'latency.db')}", "--workers=1")
    for label, replay, want in (("a run rejected at once", "not a replay", 0.0), ("a real run", scoring, own)):
        times = []
        for i in range(10):
            ts, taken = tickets(s, 1)
            time.sleep(max(0, taken + (run_ms + 600) / 1000 - time.time()))
            t0 = time.perf_counter()
            code, body = s.call("/api/v1/runs", {"ticket": ts[0], "name": f"lat{i}", "token": token,
                                                   "replay": replay})
            assert code == 202, (code, body)
            while s.call(f"/api/v1/runs/{body['id']}")[1].get("status") == "pending" and time.perf_counter() - t0 < 60:
                time.sleep(0.001)
            times.append((time.perf_counter() - t0) * 1000)
        med = statistics.median(times)
        goal = 1.2 * want + 5
        print(f"submit to decision, {label}: median {med:.1f} ms [{', '.join(f'{t:.1f}' for t in times)}] against "
              f"the re-play alone {want:.1f} ms (goal within {goal:.1f} ms: {'met' if med <= goal else 'NOT met'})",
              flush=True)
    print(f"the re-play alone: median {own:.1f} ms [{', '.join(f'{t:.1f}' for t in alone)}]")
    s.stop()
shutil.rmtree(work, ignore_errors=True)
