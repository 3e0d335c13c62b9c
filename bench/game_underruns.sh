#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Device underruns of the CD music over two minutes of real play: the game in a window under
# Xvfb, a snake circling, a three-minute disc image through SDL's dummy audio driver (which
# takes samples in real time). The game names any underruns on stderr when it ends.
# Usage: bench/game_underruns.sh [BINARY] [SECONDS]
set -euo pipefail
binary="$(realpath "${1:-build/release/fizzlark}")"
seconds="${2:-120}"
work="$(mktemp -d)"
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import math, struct, sys, wave
# Three tracks of a minute each: a slow tone sweep, so the music is never silence.
with wave.open(sys.argv[1] + "/music.wav", "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    frames = bytearray()
    for i in range(44100 * 180):
        v = int(8000 * math.sin(2 * math.pi * (220 + i / 44100) * i / 44100))
        frames += struct.pack("<hh", v, v)
    w.writeframes(bytes(frames))
PY
cat > "$work/music.cue" <<'CUE'
FILE "music.wav" WAVE
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 01:00:00
  TRACK 03 AUDIO
    INDEX 01 02:00:00
CUE
end_ms=$(( (seconds + 4) * 1000 ))
printf '0 down Up\n0 down Left\n%d down Alt\n%d down X\n' "$end_ms" "$end_ms" > "$work/script"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
(cd "$work" && DISPLAY=":$(cat "$work/display")" SDL_AUDIODRIVER=dummy \
   timeout $((seconds + 60)) "$binary" --game-dir=. --config=fizzlark.cfg --seed=2 --cdrom=music.cue --script=script >/dev/null 2>"$work/err")
if grep -q "ran dry" "$work/err"; then
  grep "ran dry" "$work/err"; exit 1
fi
cat "$work/err"
echo "game_underruns: 0 underruns over ${seconds} s of play"
