#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Wall time of a whole headless session, the speed of every end-to-end test: start-up, one game
# of 2,000 frames at the default speed, 2.6 s of virtual time at the new-game prompt, and the
# farewell, with no video-memory cost, so only the program's own work is measured (virtual
# waits cost nothing). Run with a full score file (straight to the prompt) and without one
# (an empty table). Prints each case's best run and its ratio to /bin/true
# started the same number of times in the same run.
# Usage: bench/session.sh [BINARY] [RUNS]
set -euo pipefail
binary="$(realpath "${1:-build/release/fizzlark}")"
runs="${2:-10}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

# Left held: the snake circles without meeting a wall. The first frame starts at 3,339.3 ms and
# a frame takes 4,004 us, so Esc at 11,347 ms ends the game after 2,000 frames; N answers the
# prompt 2.6 s later. A score of 0 takes no place, so both cases go straight to the prompt; the
# one without a score file starts from an empty table.
cat > "$dir/with-scores" <<'SCRIPT'
0      down Up
0      down Left
11347  down Esc
11400  up   Esc
14000  down N
SCRIPT
cat > "$dir/without-scores" <<'SCRIPT'
0      down Up
0      down Left
11347  down Esc
11400  up   Esc
14000  down N
SCRIPT
# Every place of every speed taken by a score no game of 2,000 frames reaches.
python3 - "$dir/full.001" <<'PY'
import sys
record = bytes([1]) + b"A" + bytes(11) + (9999).to_bytes(2, "little")
open(sys.argv[1], "wb").write(record * 100)
PY

now_us() { echo $(( $(date +%s%N) / 1000 )); }
best_of() {  # best wall time in us of "$@", run in $dir
  local best="" start end us
  for _ in $(seq "$runs"); do
    [ "$case" = with-scores ] && cp "$dir/full.001" "$dir/fizzlark.001" || rm -f "$dir/fizzlark.001"
    start=$(now_us)
    (cd "$dir" && "$@" >/dev/null) || { echo "session.sh: $* failed with $?" >&2; exit 1; }
    end=$(now_us)
    us=$((end - start))
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
  done
  echo "$best"
}

case=none
floor=$(best_of /bin/true)
for case in with-scores without-scores; do
  us=$(best_of "$binary" --headless --seed=2 --vram-cost=0 --script="$dir/$case")
  awk -v c="$case" -v us="$us" -v f="$floor" 'BEGIN {
    printf "session %-15s best of '"$runs"': %6.1f ms (%.1f x starting /bin/true, %.1f ms)\n", c, us / 1000, us / f, f / 1000 }'
done
