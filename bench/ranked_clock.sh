#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How late an honest ranked run's cut reaches the board, against the board's clock: the window
# game (under Xvfb) plays one scored game against a real fizzlark-server on loopback, straight and
# through a proxy that holds every byte DELAY ms each way; for each run it prints the time from
# the ticket's issue to the cut's arrival less the run's own clock (the start after the ticket
# plus the send after the run's end: what the board's allowance must cover) and its verdict.
# Usage: bench/ranked_clock.sh [RUNS] [DELAY_MS]   (default 3 runs, 300 ms; BUILD=build/ci)
set -euo pipefail
runs=${1:-3}
delay=${2:-300}
build=${BUILD:-build/ci}
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "ranked_clock.sh: needs $tool" >&2; exit 1; }
done
game=$(realpath "$build/fizzlark")
server=$(realpath "$build/fizzlark-server")

# shellcheck source=scripts/xvfb-session.sh
. "$(dirname "$0")/../scripts/xvfb-session.sh"
start_xvfb ranked_clock.sh 1024x768x24
proxy_pid=""
trap 'kill $proxy_pid 2>/dev/null || true; cleanup' EXIT

"$server" --listen=127.0.0.1:0 --db="$work/board.db" --rate-limit=0 --test-seed=1 2>"$work/server.log" &
program_pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/server.log" && break; sleep 0.1; done
port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/server.log")
[ -n "$port" ] || { echo "ranked_clock.sh: the server did not start" >&2; cat "$work/server.log" >&2; exit 1; }

# Every chunk goes on DELAY ms after it came, in order, each way.
python3 - "$port" "$delay" >"$work/proxy.port" 2>"$work/proxy.log" <<'PY' &
import asyncio, sys
upstream, delay = int(sys.argv[1]), int(sys.argv[2]) / 1000

async def pipe(reader, writer):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()
    async def later():
        while True:
            due, data = await queue.get()
            await asyncio.sleep(max(0, due - loop.time()))
            if data is None:
                writer.close()
                return
            writer.write(data)
            await writer.drain()
    sender = asyncio.create_task(later())
    while True:
        data = await reader.read(65536)
        queue.put_nowait((loop.time() + delay, data or None))
        if not data:
            break
    await sender

async def client(reader, writer):
    await asyncio.sleep(delay)  # the handshake's way there
    up_reader, up_writer = await asyncio.open_connection("127.0.0.1", upstream)
    await asyncio.gather(pipe(reader, up_writer), pipe(up_reader, writer), return_exceptions=True)

async def main():
    srv = await asyncio.start_server(client, "127.0.0.1", 0)
    print(srv.sockets[0].getsockname()[1], flush=True)
    await srv.serve_forever()

asyncio.run(main())
PY
proxy_pid=$!
for _ in $(seq 100); do [ -s "$work/proxy.port" ] && break; sleep 0.1; done
proxy=$(head -n 1 "$work/proxy.port")

# Seed 1 from the test board's ticket; Up at the start screen, the snake meets the wall with 30 at speed 3; the
# name; Alt+X leaves once the verdict is shown.
play() {
  local url=$1 dir=$work/game-$2 letter=$3
  mkdir -p "$dir"
  "$game" --scale=1 --no-aspect --game-dir="$dir" --config="$dir/fizzlark.cfg" --server="$url" \
    >"$dir/out" 2>"$dir/err" &
  local pid=$!
  local id=""
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^Fizzlark$" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && break
    sleep 0.1
  done
  xdotool windowfocus --sync "$id"
  sleep 4.5; xdotool key Up; sleep 5.5; xdotool key --delay 150 a "$letter"; sleep 0.3; xdotool key Return
  for _ in $(seq 300); do grep -q "Board: " "$dir/err" && break; sleep 0.1; done
  xdotool keydown alt keydown x; sleep 0.2; xdotool keyup x keyup alt
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" || true
  grep -o "Board: .*" "$dir/err" | head -n 1 || { echo "(no board line)"; tail -n 3 "$dir/err"; }
}

# A name of its own for each run (a new game folder makes a new secret): ab, ac, ad...
letters=(b c d e f g h i j k l m n o p q r s t u v w x y z)
for i in $(seq "$runs"); do
  echo "straight $i: $(play "http://127.0.0.1:$port" "s$i" "${letters[$(((i - 1) % 25))]}")"
done
for i in $(seq "$runs"); do
  echo "${delay} ms each way $i: $(play "http://127.0.0.1:$proxy" "p$i" "${letters[$(((runs + i - 1) % 25))]}")"
done

python3 - "$work/board.db" "$runs" <<'PY'
import re, sqlite3, statistics, sys
db, runs = sys.argv[1], int(sys.argv[2])
rows = sqlite3.connect(db).execute(
    "SELECT runs.id, runs.submitted_ms - tickets.issued_ms, runs.replay, runs.status, "
    "COALESCE(runs.reason, '') FROM runs JOIN tickets ON tickets.id = runs.ticket ORDER BY runs.id").fetchall()
gaps = {"straight": [], "delayed": []}
for n, (rid, window, replay, status, reason) in enumerate(rows):
    times = re.findall(r"^\d+ @(\d+) ", replay, re.M)
    run_ms = int(times[-1]) // 1000 if times else 0
    kind = "straight" if n < runs else "delayed"
    gaps[kind].append(window - run_ms)
    print("run %d (%s): ticket to arrival %d ms, run's clock %d ms, gap %d ms, %s %s"
          % (rid, kind, window, run_ms, window - run_ms, status, reason))
for kind, values in gaps.items():
    if values:
        print("%s: gap median %d ms, max %d ms over %d runs (each: %s)"
              % (kind, statistics.median(values), max(values), len(values), " ".join(map(str, values))))
PY
