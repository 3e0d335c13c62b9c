#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Time from starting the game to its first picture in the window, and its resident size and
# threads a second later, under Xvfb, against the same for `tools/window_probe --plain-surface`
# (a plain SDL surface window with the same picture) measured in the same run.
# Usage: bench/first_picture.sh [GAME] [PROBE] [RUNS]   (RUNS of each, default 9: medians)
#   GAME: the installed binary (default: build/release staged into a temporary prefix)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
runs=${3:-9}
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
watch=${FIRST_PICTURE:-$top/build/release/tools/first_picture}
command -v Xvfb >/dev/null || { echo "needs Xvfb" >&2; exit 1; }
for tool in "$probe" "$watch"; do [ -x "$tool" ] || { echo "needs $tool (build the release preset)" >&2; exit 1; }; done

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

# "MS RESIDENT_KB THREADS": tools/first_picture starts the program and notes, through the
# DAMAGE extension, the first drawing that leaves a pixel other than black in one of its windows
# (SDL may make its window twice, for the renderer's visual); it stays connected all along, as a
# desktop's clients do, so the server does not reset between the program's own connections.
first_picture() { "$watch" "$@"; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Runs taken in turn, game and probe, so a busy moment of the machine meets both alike.
for _ in $(seq "$runs"); do
  first_picture "$game" --scale=3 --game-dir="$work" --config="$work/fizzlark.cfg" >>"$work/game"
  first_picture "$probe" --plain-surface --scale=3 >>"$work/probe"
done
field() { cut -d' ' -f"$2" "$work/$1" | median; }
echo "first picture, ms (game | plain SDL surface window), run by run:"
paste -d' ' <(cut -d' ' -f1 "$work/game") <(cut -d' ' -f1 "$work/probe") | sed 's/ / | /; s/^/  /' 
awk -v g="$(field game 1)" -v p="$(field probe 1)" -v gr="$(field game 2)" -v pr="$(field probe 2)" \
    -v gt="$(field game 3)" -v pt="$(field probe 3)" -v n="$runs" 'BEGIN {
  printf "first_picture: game %.1f ms, plain SDL surface window %.1f ms (median of %d): ratio %.2f\n", g, p, n, g / p
  printf "resident: game %.1f MB, %d threads; plain SDL surface window %.1f MB, %d threads: ratio %.2f\n",
         gr / 1024, gt, pr / 1024, pt, gr / pr }'
