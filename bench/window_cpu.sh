#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CPU share of the windowed game at the start screen, in play and at the new-game prompt, in a
# 960 x 720 window under Xvfb (so on whatever renderer SDL finds there: Mesa's llvmpipe on a
# machine without a GPU driver). Each binary given is run in turn through the same scripted
# session, so the figures of one run compare like with like.
# Usage: bench/window_cpu.sh [SECONDS] BINARY [BINARY...]   (default: 5 s, build/release/fizzlark)
# Prints, per binary and state, the CPU time of all its threads per second of wall time (% of one
# core) and its context switches a second; with FIZZLARK_PRESENT_STATS the new binary's present
# intervals and frames shown; then the same for tools/window_probe --plain-surface (WINDOW_PROBE).
set -euo pipefail
seconds=${1:-5}
shift || true
[ $# -gt 0 ] || set -- build/release/fizzlark
for tool in Xvfb; do command -v "$tool" >/dev/null || { echo "window_cpu.sh: needs $tool" >&2; exit 1; }; done

# shellcheck source=scripts/xvfb-session.sh
. "$(dirname "$0")/../scripts/xvfb-session.sh"
start_xvfb window_cpu.sh 1280x1024x24

# Times in ms from the start. Without data files the start-up waits 3 s; the start screen is up
# by 3.5 s. Up starts the game, Left held keeps the snake circling clear of the walls; Esc ends
# it and N answers the prompt. A run whose snake happened on a pill made the top ten: its N was
# the name's first letter, so Enter takes the name and a second N answers the prompt.
s=$((seconds * 1000))
start_from=4500
play_at=$((start_from + s + 500))
play_from=$((play_at + 1000))
esc_at=$((play_from + s + 500))
prompt_from=$((esc_at + 1500))
end_at=$((prompt_from + s + 500))
cat > "$work/script" <<SCRIPT
$play_at  down Up
$play_at  down Left
$esc_at   down Esc
$((esc_at + 100)) up Esc
$end_at   down N
$((end_at + 100)) up N
$((end_at + 400)) down Enter
$((end_at + 500)) up Enter
$((end_at + 800)) down N
SCRIPT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
switches() {  # voluntary and forced context switches of all its threads so far
  local total=0 t n
  for t in /proc/"$program_pid"/task/*/status; do
    n=$(awk '/ctxt_switches/ {s += $2} END {print s + 0}' "$t" 2>/dev/null || echo 0)
    total=$((total + n))
  done
  echo "$total"
}
cpu_ns() {  # PID: CPU time of all its threads so far
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do total=$((total + $(cut -d' ' -f1 "$t" 2>/dev/null || echo 0))); done
  echo "$total"
}
measure() {  # STATE FROM_MS: CPU share from FROM_MS for $seconds s
  local target=$(( t0 + $2 )) c0 w0 c1 w1
  while [ "$(now_ms)" -lt "$target" ]; do sleep 0.02; done
  c0=$(cpu_ns "$program_pid"); d0=$(cpu_ns "$xvfb_pid"); x0=$(switches); w0=$(date +%s%N)
  sleep "$seconds"
  c1=$(cpu_ns "$program_pid"); d1=$(cpu_ns "$xvfb_pid"); x1=$(switches); w1=$(date +%s%N)
  # The X server's share is the display's work for this window alone (nothing else draws there):
  # the counterpart of a browser's compositor, which a page's figures include.
  awk -v c=$((c1 - c0)) -v d=$((d1 - d0)) -v x=$((x1 - x0)) -v w=$((w1 - w0)) -v s="$1" \
    'BEGIN { printf "  %-12s %6.2f %% of one core, %5.0f switches/s, X server %5.2f %%\n", s, 100 * c / w, x * 1e9 / w, 100 * d / w }'
}

for binary in "$@"; do
  name=$(realpath "$binary")
  [ -x "$name" ] || { echo "window_cpu.sh: $binary is not built" >&2; exit 1; }
  dir="$work/run"
  rm -rf "$dir" && mkdir -p "$dir"
  args=(--scale=3 --script="$work/script")
  "$name" --help 2>/dev/null | grep -q -- "--game-dir" && args+=(--game-dir=.)
  # Its own settings, so a player's (or another run's) kept window size and volume stay out.
  "$name" --help 2>/dev/null | grep -q -- "--config" && args+=(--config=fizzlark.cfg)
  t0=$(now_ms)
  (cd "$dir" && FIZZLARK_PRESENT_STATS=1 exec "$name" "${args[@]}" >"$work/out" 2>"$work/err") &
  program_pid=$!
  echo "$binary:"
  measure "start screen" "$start_from"
  measure "play" "$play_from"
  measure "prompt" "$prompt_from"
  wait "$program_pid" || { echo "window_cpu.sh: $binary ended with $?" >&2; cat "$work/err" >&2; exit 1; }
  program_pid=""
  grep -h "presents" "$work/err" | sed 's/^/  /' || true
done

# The yardstick of the same run: a plain SDL surface window redrawing a band of rows at 60 Hz.
probe=${WINDOW_PROBE:-$(dirname "$0")/../build/release/tools/window_probe}
if [ -x "$probe" ]; then
  echo "plain SDL surface window ($probe --plain-surface):"
  t0=$(now_ms)
  "$probe" --plain-surface --scale=3 >/dev/null 2>&1 &
  program_pid=$!
  measure "shown" 1000
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
fi
