#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the CPU the windowed program takes while it sits in a key-polling loop under Xvfb.
# Usage: scripts/idle-cpu.sh [BUILD_DIR] [SECONDS] [probe|game]
#   probe: tools/window_probe, which polls the key table until Esc (the default)
#   game:  fizzlark itself at the screen before a game, polling for the up arrow
# SETTLE=S waits S seconds before measuring (default 2 for the probe, 8 for the game's start-up).
# Prints the CPU time per second of wall time as a percentage of one core; the target is < 5 %.
set -euo pipefail

build=${1:-build/debug}
seconds=${2:-10}
what=${3:-probe}
case "$what" in
  probe) program=("$build/tools/window_probe"); settle=${SETTLE:-2} ;;
  game) program=("$build/fizzlark"); settle=${SETTLE:-8} ;;
  *) echo "idle-cpu.sh: unknown program '$what' (probe or game)" >&2; exit 64 ;;
esac
[ -x "${program[0]}" ] || { echo "idle-cpu.sh: ${program[0]} is not built" >&2; exit 1; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "idle-cpu.sh: needs $tool" >&2; exit 1; }
done

# shellcheck source=scripts/xvfb-session.sh
. "$(dirname "$0")/xvfb-session.sh"
start_xvfb idle-cpu.sh 1024x768x24

program_abs=$(cd "$(dirname "${program[0]}")" && pwd)/$(basename "${program[0]}")
(cd "$work" && exec "$program_abs" --scale=2 --game-dir="$work" --config="$work/fizzlark.cfg" >"$work/out" 2>"$work/err") &
program_pid=$!
timeout 20 xdotool search --sync --name '^Fizzlark$' >/dev/null
sleep "$settle"  # past the start-up: the program is in its polling loop now

# CPU time of all the program's threads, in nanoseconds.
cpu_ns() {
  local total=0 t
  for t in /proc/"$program_pid"/task/*/schedstat; do
    total=$((total + $(cut -d' ' -f1 "$t")))
  done
  echo "$total"
}
wall_ns() { date +%s%N; }

c0=$(cpu_ns); w0=$(wall_ns)
sleep "$seconds"
c1=$(cpu_ns); w1=$(wall_ns)
kill -0 "$program_pid" 2>/dev/null || { echo "idle-cpu.sh: the program ended early" >&2; cat "$work/err" >&2; exit 1; }
awk -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v s="$what" \
  'BEGIN { printf "%s: %.2f %% of one core while polling (%.1f ms CPU in %.1f s)\n", s, 100 * c / w, c / 1e6, w / 1e9 }'
