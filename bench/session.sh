#!/usr/bin/env bash
# Wall time of a whole headless session: start-up, one game of 2,000 frames, shut-down, with no
# video-memory cost, so only the program's own work is measured (virtual waits cost nothing).
# Usage: bench/session.sh [BINARY] [RUNS]
set -euo pipefail
binary="$(realpath "${1:-build/release/fizzlark}")"
runs="${2:-5}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
# Left held: the snake circles without meeting a wall. The first frame starts at 3,339.3 ms and
# a frame takes 4,004 us, so Esc after 2,000 frames ends the game and, still held, the program.
cat > "$dir/script" <<'SCRIPT'
0      down Up
0      down Left
11347  down Esc
SCRIPT
best=""
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  (cd "$dir" && rm -f fizzlark.001 && "$binary" --headless --seed=2 --vram-cost=0 --script="$dir/script" >/dev/null)
  end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 ))
  echo "session: ${ms} ms"
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "best of $runs: ${best} ms for start-up, 2,000 frames and shut-down"
