#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What --record costs: one long headless game, 100,000 frames (400 s of play), with a key
# tapped four times a second (3,200 bytes to record, a busy player's rate), run with and without
# --record, interleaved so both see the same machine. Every run keeps its text in memory for the
# top ten, so "without" still counts reads and makes its lines; --record adds one write of each
# line to FILE.part and a sync and rename at the end: that sync is a few milliseconds once, on a
# disk, so the same run is also measured with the replay in /dev/shm, where it costs nothing. Prints the best wall time of each and their
# ratio (aim: within 1.02), the replay's size, and checks that the replay plays back.
# Usage: bench/record_cost.sh [BINARY] [RUNS]
set -euo pipefail
binary="$(realpath "${1:-build/release/fizzlark}")"
runs="${2:-9}"
dir="$(mktemp -d)"
shm="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"  # memory: its sync costs nothing
trap 'rm -rf "$dir" "$shm"' EXIT

# Left held: the snake circles without meeting a wall; A does nothing in a game but is a byte
# to record on every press and release. The first frame starts at 3,339.3 ms and takes 4,004 us,
# so Esc at 403,739 ms ends the game after 100,000 frames; N answers the prompt.
python3 - "$dir/script" <<'PY'
import sys
lines = ["0 down Up", "0 down Left"]
for t in range(3400, 403600, 250):
    lines += [f"{t} down A", f"{t + 100} up A"]
lines += ["403739 down Esc", "403800 up Esc", "406000 down N"]
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY

now_us() { echo $(( $(date +%s%N) / 1000 )); }
run_us() {  # wall time in us of one session, extra options in "$@"
  rm -rf "$dir/fizzlark.001" "$dir/replays"
  local start end
  start=$(now_us)
  (cd "$dir" && "$binary" --headless --seed=2 --vram-cost=0 --script="$dir/script" "$@" >/dev/null) ||
    { echo "record_cost.sh: $binary $* failed with $?" >&2; exit 1; }
  end=$(now_us)
  echo $((end - start))
}

best_plain="" best_record="" best_memory=""
keep_best() {  # keep_best VARIABLE US
  if [ -z "${!1}" ] || [ "$2" -lt "${!1}" ]; then printf -v "$1" '%s' "$2"; fi
}
for i in $(seq "$runs"); do
  # The order turns round each time, so no case always runs first or last.
  for k in 0 1 2; do
    case $(( (i + k) % 3 )) in
      0) keep_best best_plain "$(run_us)" ;;
      1) keep_best best_record "$(run_us --record="$dir/run.replay")" ;;
      2) keep_best best_memory "$(run_us --record="$shm/run.replay")" ;;
    esac
  done
done
(cd "$dir" && "$binary" --headless --vram-cost=0 --replay="$dir/run.replay" >/dev/null 2>"$dir/replay.err") ||
  { echo "record_cost.sh: the replay did not play back: $(cat "$dir/replay.err")" >&2; exit 1; }
awk -v p="$best_plain" -v r="$best_record" -v m="$best_memory" -v size="$(stat -c %s "$dir/run.replay")" \
    -v lines="$(grep -c '^[0-9]' "$dir/run.replay")" 'BEGIN {
  printf "session without --record best of '"$runs"': %6.1f ms\n", p / 1000
  printf "session with    --record best of '"$runs"': %6.1f ms (%.3f x without)\n", r / 1000, r / p
  printf "  the same into memory (no disk sync): %6.1f ms (%.3f x without)\n", m / 1000, m / p
  printf "replay: %d bytes, %d event lines\n", size, lines }'
