#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's CPU at the new-game prompt while a game's send to the board is pending (the board
# takes the post and never answers), against the same game played unranked, in the same run.
# Both play seed 1 (the board's ticket gives it) under Xvfb through the same timed script: Up,
# the pill, the wall, a name, then SECONDS at the prompt, measured, then N.
# Usage: bench/board_cpu.sh [SECONDS] [BINARY]   (default: 5 s, build/release/fizzlark)
set -euo pipefail
seconds=${1:-5}
binary=${2:-build/release/fizzlark}
command -v Xvfb >/dev/null || { echo "board_cpu.sh: needs Xvfb" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "board_cpu.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

# A board on a free loopback port: tickets of seed 1; runs taken and never answered.
cat > "$work/board.py" <<'PY'
import http.server, json, sys, threading, time
class Board(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path == "/api/v1/tickets":
            body = json.dumps({"ticket": "t-bench", "seed": 1, "issued": 0}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        open(sys.argv[1], "w").close()  # the send is in, and stays pending
        time.sleep(3600)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Board)
server.daemon_threads = True
print(server.server_port, flush=True)
server.serve_forever()
PY
python3 "$work/board.py" "$work/posted" > "$work/port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")

s=$((seconds * 1000))
measure_from=14000
cat > "$work/script" <<SCRIPT
4500 down Up
4550 up Up
10000 down A
10040 up A
10300 down Enter
10340 up Enter
$((measure_from + s + 500)) down N
$((measure_from + s + 540)) up N
SCRIPT

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
run() {  # label, then the options that differ
  local label=$1
  shift
  local dir="$work/$label"
  mkdir -p "$dir"
  "$binary" --scale=3 --game-dir="$dir" --config="$dir/fizzlark.cfg" --script="$work/script" "$@" \
    >/dev/null 2>"$dir/err" &
  local pid=$!
  pids+=("$pid")
  local start
  start=$(date +%s%N)
  while (( ($(date +%s%N) - start) / 1000000 < measure_from )); do sleep 0.05; done
  local t0 c0 t1 c1
  t0=$(date +%s%N); c0=$(cpu_ticks "$pid")
  sleep "$seconds"
  t1=$(date +%s%N); c1=$(cpu_ticks "$pid")
  wait "$pid" || true
  local hz
  hz=$(getconf CLK_TCK)
  awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) -v hz="$hz" -v l="$label" \
    'BEGIN { printf "%-22s %6.2f %% of a core at the prompt\n", l, 100 * c / hz / (t / 1e9) }' | tee "$dir/cpu"
}
run unranked --seed=1
rm -f "$work/posted"
run send-pending --server="http://127.0.0.1:$port"
[ -e "$work/posted" ] || echo "board_cpu.sh: the ranked game's send never reached the board" >&2
grep -h "Board:" "$work"/send-pending/err || true
a=$(awk '{print $2}' "$work/unranked/cpu"); b=$(awk '{print $2}' "$work/send-pending/cpu")
awk -v a="$a" -v b="$b" 'BEGIN { if (a > 0) printf "pending / unranked: %.2f\n", b / a }'
