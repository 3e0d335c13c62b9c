#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Time from starting the game to its first picture in the window, and its resident size and
# threads a second later, under Xvfb, against the same for `tools/window_probe --plain-surface`
# (a plain SDL surface window with the same picture) measured in the same run.
# Usage: bench/first_picture.sh [GAME] [PROBE] [RUNS]
#   GAME: the installed binary (default: build/release staged into a temporary prefix)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
runs=${3:-5}
work=$(mktemp -d)
xvfb=""
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
game=${1:-}
if [ -z "$game" ]; then
  cmake --install "$top/build/release" --prefix "$work/prefix" >/dev/null
  game="$work/prefix/bin/fizzlark"
fi
probe=${2:-$top/build/release/tools/window_probe}
for tool in Xvfb xdotool xwd python3; do command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }; done

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

# Milliseconds from the start of the program until its window holds a pixel that is not black.
first_picture() {
  local start pid window now
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  # SDL may make its window twice (for the renderer's visual): look it up again every time.
  until window=$(xdotool search --name '^Fizzlark$' 2>/dev/null | tail -n 1) && [ -n "$window" ] &&
        xwd -id "$window" -silent 2>/dev/null | python3 -c '
import sys
d = sys.stdin.buffer.read()
if len(d) < 100: sys.exit(1)
start = int.from_bytes(d[0:4], "big") + int.from_bytes(d[76:80], "big") * 12
sys.exit(0 if any(d[start:]) else 1)'; do :; done
  now=$(date +%s%N)
  sleep 1
  local rss threads
  rss=$(awk '/^VmRSS:/ {print $2}' /proc/"$pid"/status)
  threads=$(awk '/^Threads:/ {print $2}' /proc/"$pid"/status)
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  echo "$(( (now - start) / 1000000 )) $rss $threads"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Runs taken in turn, game and probe, so a busy moment of the machine meets both alike.
for _ in $(seq "$runs"); do
  first_picture "$game" --scale=3 --game-dir="$work" --config="$work/fizzlark.cfg" >>"$work/game"
  first_picture "$probe" --plain-surface --scale=3 >>"$work/probe"
done
field() { cut -d' ' -f"$2" "$work/$1" | median; }
awk -v g="$(field game 1)" -v p="$(field probe 1)" -v gr="$(field game 2)" -v pr="$(field probe 2)" \
    -v gt="$(field game 3)" -v pt="$(field probe 3)" -v n="$runs" 'BEGIN {
  printf "first_picture: game %d ms, plain SDL surface window %d ms (median of %d): ratio %.2f\n", g, p, n, g / p
  printf "resident: game %.1f MB, %d threads; plain SDL surface window %.1f MB, %d threads: ratio %.2f\n",
         gr / 1024, gt, pr / 1024, pt, gr / pr }'
