#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Device underruns of the CD audio over two minutes of windowed play: a window doing game-like
# frames under Xvfb, the CD through SDL's dummy audio driver (which takes samples in real time).
# Usage: bench/cd_underruns.sh [BENCH_BINARY] [SECONDS]   (exit 0: no underruns)
set -euo pipefail
bench="$(realpath "${1:-build/release/bench/bench_cd_audio}")"
seconds="${2:-120}"
display=""
for n in $(seq 140 199); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "cd_underruns: no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY="$display" SDL_AUDIODRIVER=dummy timeout $((seconds + 60)) "$bench" "--underruns=$seconds"
