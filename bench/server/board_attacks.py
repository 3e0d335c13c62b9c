#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The board server under the attacks one client can make, on this machine's loopback only, every
# loop bounded in count and time, measured side by side with a reference server binary:
#   rest        /healthz and a board read one after another, on new connections: p50 and p99;
#   slowloris   the same with 1,000 connections each sending a header byte every 5 s;
#   idle        the same with 10,000 connections open that send nothing;
#   headers     300 MiB of header lines on three connections (the server's peak memory);
#   chunked     three chunked posts of 512 MiB each (the server's peak memory);
#   wrk         wrk -c1000 on a board, and on /favicon.ico (the front alone, no database):
#               requests a second, p99 and timeouts.
# The server's peak memory (resident) is sampled through each. The attackers come from their own
# loopback addresses (127.0.x.y), as they would from their own hosts; the server is given
# --max-per-address=2000 so wrk's 1,000 connections from one address are let in.
# Usage: bench/server/board_attacks.py [--server=build/ci/fizzlark-server]
#                                      [--reference=build/main/fizzlark-server] [--runs=3]
import argparse, asyncio, os, re, resource, shutil, socket, statistics, subprocess, sys, tempfile
import threading, time

ap = argparse.ArgumentParser()
ap.add_argument("--server", default="build/ci/fizzlark-server")
ap.add_argument("--reference", default="")
ap.add_argument("--runs", type=int, default=3)
ap.add_argument("--attack", default="")   # the attacker's own process: slowloris, idle, headers, chunked
ap.add_argument("--port", type=int, default=0)
ap.add_argument("--count", type=int, default=0)
ap.add_argument("--seconds", type=float, default=60)
args = ap.parse_args()

HEAD = b"Host: board\r\n"

# ---- the attackers, each in a process of its own so the measuring side is not slowed ----------

async def hold(port, index, per_address, base, body):
    """One attacking connection, opened again whenever the server closes it, until cancelled."""
    source = f"127.0.{base + index // per_address // 250}.{1 + index // per_address % 250}"
    while True:
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
        except OSError:
            await asyncio.sleep(0.5)
            continue
        try:
            await body(reader, writer)
        except (OSError, asyncio.IncompleteReadError):
            pass
        finally:
            writer.close()
        await asyncio.sleep(0.05)

async def slowloris(reader, writer):
    writer.write(b"GET /healthz HTTP/1.1\r\n" + HEAD)
    await writer.drain()
    while True:  # a byte every 5 s, never the end of the header
        for b in b"X-Slow: aaaaaaaaaaaaaaaaaaaaaaaa\r\n":
            await asyncio.sleep(5)
            writer.write(bytes([b]))
            await writer.drain()

async def idle(reader, writer):
    await reader.read(1 << 16)  # nothing is sent; returns when the server closes

async def headers(reader, writer):
    writer.write(b"GET /healthz HTTP/1.1\r\n" + HEAD)
    line = b"X-Filler: " + b"a" * 1000 + b"\r\n"
    for _ in range(100 * 1024):  # 100 MiB of header lines, never ended
        writer.write(line)
        await writer.drain()
    await reader.read(1 << 16)

async def chunked(reader, writer):
    writer.write(b"POST /api/v1/runs HTTP/1.1\r\n" + HEAD + b"Content-Type: application/json\r\n"
                 b"Transfer-Encoding: chunked\r\n\r\n")
    chunk = b"100000\r\n" + b" " * 0x100000 + b"\r\n"
    for _ in range(512):  # 512 MiB
        writer.write(chunk)
        await writer.drain()
    writer.write(b"0\r\n\r\n")
    await writer.drain()
    await reader.read(1 << 16)

async def attack():
    body = {"slowloris": slowloris, "idle": idle, "headers": headers, "chunked": chunked}[args.attack]
    base = {"slowloris": 2, "idle": 10, "headers": 40, "chunked": 50}[args.attack]
    tasks = []
    for i in range(args.count):
        tasks.append(asyncio.ensure_future(hold(args.port, i, 100, base, body)))
        if i % 200 == 199:
            await asyncio.sleep(0.05)  # the listen queue is not flooded all at once
    print("started", flush=True)
    if args.attack in ("headers", "chunked"):  # one go each, not held
        done, _ = await asyncio.wait(tasks, timeout=args.seconds, return_when=asyncio.ALL_COMPLETED)
    else:
        await asyncio.sleep(args.seconds)
    for t in tasks:
        t.cancel()

if args.attack:
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    if args.attack in ("headers", "chunked"):
        async def once():  # each attacking connection makes its attack once
            async def single(i):
                try:
                    r, w = await asyncio.open_connection("127.0.0.1", args.port,
                                                         local_addr=(f"127.0.60.{i + 1}", 0))
                    await {"headers": headers, "chunked": chunked}[args.attack](r, w)
                    w.close()
                except (OSError, asyncio.IncompleteReadError):
                    pass
            print("started", flush=True)
            await asyncio.wait_for(asyncio.gather(*(single(i) for i in range(args.count))), args.seconds)
        try:
            asyncio.run(once())
        except asyncio.TimeoutError:
            pass
    else:
        asyncio.run(attack())
    sys.exit(0)

# ---- the measuring side -----------------------------------------------------------------------

def start_server(binary, work):
    helptext = subprocess.run([binary, "--help"], capture_output=True, text=True).stdout
    extra = ["--max-per-address=2000"] if "--max-per-address" in helptext else []
    log = open(os.path.join(work, "server.log"), "w")
    def limits():
        # Kept below what this shared machine can lose: past it the server dies of a failed
        # allocation, which the figures then show.
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
    p = subprocess.Popen([binary, "--listen=127.0.0.1:0", "--db=board.db", "--workers=0",
                          "--rate-limit=0", *extra], cwd=work, stderr=log, stdout=subprocess.DEVNULL,
                         preexec_fn=limits)
    for _ in range(500):
        m = re.search(r"listening on http://[^:]+:(\d+)/", open(os.path.join(work, "server.log")).read())
        if m:
            return p, int(m.group(1))
        time.sleep(0.02)
    raise SystemExit("the server did not start: " + open(os.path.join(work, "server.log")).read())

class Memory:
    """The server's resident memory, sampled every 20 ms; the peak since the last reset."""
    def __init__(self, pid):
        self.pid, self.peak, self.stop = pid, 0, False
        threading.Thread(target=self.sample, daemon=True).start()
    def now(self):
        try:
            for line in open(f"/proc/{self.pid}/status"):
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) // 1024
        except OSError:
            pass
        return 0
    def sample(self):
        while not self.stop:
            self.peak = max(self.peak, self.now())
            time.sleep(0.02)
    def reset(self):
        self.peak = self.now()

def request(port, path, timeout):
    """One GET on a new connection: its seconds, or None when it got no whole 200 in time."""
    t0 = time.perf_counter()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
            s.settimeout(timeout)
            s.sendall(f"GET {path} HTTP/1.1\r\nHost: board\r\nConnection: close\r\n\r\n".encode())
            got = b""
            while True:
                part = s.recv(65536)
                if not part:
                    break
                got += part
                if time.perf_counter() - t0 > timeout:
                    return None
        return time.perf_counter() - t0 if got.startswith(b"HTTP/1.1 200") else None
    except OSError:
        return None

def probe(port, seconds=8.0, most=200, timeout=2.0):
    """/healthz and a board read in turn, for at most `seconds` or `most` of each."""
    got = {"healthz": [], "board": []}
    end = time.monotonic() + seconds
    while time.monotonic() < end and len(got["board"]) < most:
        for name, path in (("healthz", "/healthz"), ("board", "/api/v1/boards/plain/3")):
            got[name].append(request(port, path, timeout))
    return got

def p(values, q):
    ok = sorted(v for v in values if v is not None)
    if not values:
        return None
    # A request not answered in time counts as slower than every answer.
    index = min(len(values) - 1, int(q * len(values)))
    return None if index >= len(ok) else ok[index] * 1000

def summary(values):
    p50, p99 = p(values, 0.5), p(values, 0.99)
    failed = sum(v is None for v in values)
    show = lambda v: ">2000" if v is None else f"{v:.1f}"
    return {"p50": p50, "p99": p99, "failed": failed, "n": len(values),
            "text": f"p50 {show(p50)} ms, p99 {show(p99)} ms, {failed}/{len(values)} unanswered in 2 s"}

def attacker(port, kind, count, seconds):
    a = subprocess.Popen([sys.executable, __file__, "--attack", kind, f"--port={port}",
                          f"--count={count}", f"--seconds={seconds}"], stdout=subprocess.PIPE, text=True)
    a.stdout.readline()
    return a

def established(port):
    out = subprocess.run(["ss", "-Htn", "state", "established", f"( sport = :{port} )"],
                         capture_output=True, text=True).stdout
    return out.count("\n")

def wrk(port, path="/api/v1/boards/plain/3"):
    out = subprocess.run(["wrk", "-t4", "-c1000", "-d10s", "--timeout", "2s", "--latency",
                          f"http://127.0.0.1:{port}{path}"],
                         capture_output=True, text=True).stdout
    rate = re.search(r"Requests/sec:\s+([\d.]+)", out)
    p99 = re.search(r"\s99%\s+([\d.]+)(us|ms|s)\b", out)
    timeouts = re.search(r"timeout (\d+)", out)
    errors = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    scale = {"us": 0.001, "ms": 1, "s": 1000}
    return {"rate": float(rate.group(1)) if rate else 0,
            "p99": float(p99.group(1)) * scale[p99.group(2)] if p99 else None,
            "timeouts": int(timeouts.group(1)) if timeouts else 0,
            "errors": errors.group(0) if errors else "no socket errors",
            "non2xx": int(non2xx.group(1)) if non2xx else 0}

def one_run(binary):
    work = tempfile.mkdtemp(prefix="fizz-attacks-")
    server, port = start_server(binary, work)
    mem = Memory(server.pid)
    out = {}
    def alive():
        return server.poll() is None
    try:
        mem.reset()
        out["rest"] = {k: summary(v) for k, v in probe(port).items()} | {"mib": mem.peak}
        for kind, count in (("slowloris", 1000), ("idle", 10000)):
            mem.reset()
            a = attacker(port, kind, count, 40)
            for _ in range(100):  # until they are all in (or 10 s)
                if established(port) >= count:
                    break
                time.sleep(0.1)
            held = established(port)
            got = probe(port)
            a.kill(); a.wait()
            out[kind] = {k: summary(v) for k, v in got.items()} | {"mib": mem.peak, "held": held,
                                                                    "alive": alive()}
            time.sleep(1)
        for kind, count in (("headers", 3), ("chunked", 3)):
            if not alive():
                break
            mem.reset()
            a = attacker(port, kind, count, 30)
            got = probe(port, seconds=4)
            a.wait()
            time.sleep(0.5)
            out[kind] = {"healthz": summary(got["healthz"]), "mib": mem.peak, "after": mem.now(),
                         "alive": alive()}
        if alive():
            mem.reset()
            out["wrk"] = wrk(port) | {"mib": mem.peak, "alive": alive()}
            # The same on a path that never reaches the database: what the front itself gives.
            out["front"] = wrk(port, "/favicon.ico")
    finally:
        mem.stop = True
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    return out

def median(xs):
    xs = [x for x in xs if x is not None]
    return statistics.median(xs) if xs else None

def fmt(v, unit=""):
    return "-" if v is None else f"{v:.1f}{unit}"

soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
if hard < 12000:
    raise SystemExit(f"board_attacks: 10,000 idle connections need more than {hard} open files "
                     "(ulimit -Hn)")
binaries = [("this", os.path.abspath(args.server))]
if args.reference:
    binaries.append(("reference", os.path.abspath(args.reference)))
results = {name: [] for name, _ in binaries}
for i in range(args.runs):
    for name, binary in binaries:
        r = one_run(binary)
        results[name].append(r)
        print(f"run {i + 1} {name}: {r}", file=sys.stderr, flush=True)

print("Measure (goal)                            " + "".join(f"| {n:<44}" for n, _ in binaries) +
      ("| this / reference" if len(binaries) > 1 else ""))
def row(label, get, unit):
    cells, medians = [], []
    for name, _ in binaries:
        xs = [get(r) for r in results[name]]
        runs = ", ".join("died" if x == "died" else fmt(x) for x in xs)
        med = median([x for x in xs if x != "died"])
        medians.append(med)
        cells.append(f"| {fmt(med, unit):>10} median ({runs})".ljust(46))
    if len(medians) > 1:
        cells.append("| -" if not medians[0] or not medians[1] else f"| {medians[0] / medians[1]:.3f}")
    print(f"{label:<42}" + "".join(cells))

# A percentile that fell on a request not answered in 2 s shows as 2000 ms.
def lat(phase, what, q):
    def get(r):
        if phase not in r:
            return "died"
        v = r[phase][what][q]
        return 2000.0 if v is None else v
    return get

for phase in ("rest", "slowloris", "idle"):
    for what in ("healthz", "board"):
        row(f"{phase}: {what} p99 ms (< 50)", lat(phase, what, "p99"), " ms")
        row(f"{phase}: {what} unanswered in 2 s (0)",
            lambda r, ph=phase, w=what: r[ph][w]["failed"] if ph in r else "died", "")
    if phase != "rest":
        row(f"{phase}: connections held", lambda r, ph=phase: r[ph]["held"] if ph in r else "died", "")
    row(f"{phase}: peak memory MiB (< 100)", lambda r, ph=phase: r[ph]["mib"] if ph in r else "died", "")
for phase in ("headers", "chunked"):
    row(f"{phase}: peak memory MiB (< 100)", lambda r, ph=phase: r[ph]["mib"] if ph in r else "died", "")
    row(f"{phase}: memory after MiB", lambda r, ph=phase: r[ph]["after"] if ph in r else "died", "")
    row(f"{phase}: healthz p99 ms meanwhile", lat(phase, "healthz", "p99"), " ms")
    row(f"{phase}: server alive after (1)",
        lambda r, ph=phase: (1 if r[ph]["alive"] else 0) if ph in r else "died", "")
row("wrk -c1000 board: requests/s", lambda r: r["wrk"]["rate"] if "wrk" in r else "died", "")
row("wrk -c1000 board: p99 ms (< 100)", lambda r: r["wrk"]["p99"] if "wrk" in r else "died", " ms")
row("wrk -c1000 board: timeouts (0)", lambda r: r["wrk"]["timeouts"] if "wrk" in r else "died", "")
row("wrk -c1000 board: non-2xx answers", lambda r: r["wrk"]["non2xx"] if "wrk" in r else "died", "")
row("wrk -c1000 board: peak memory MiB (< 100)", lambda r: r["wrk"]["mib"] if "wrk" in r else "died", "")
row("wrk -c1000 /favicon.ico (no database): requests/s",
    lambda r: r["front"]["rate"] if "front" in r else "died", "")
row("wrk -c1000 /favicon.ico (no database): p99 ms",
    lambda r: r["front"]["p99"] if "front" in r else "died", " ms")
row("wrk -c1000 /favicon.ico (no database): timeouts",
    lambda r: r["front"]["timeouts"] if "front" in r else "died", "")
