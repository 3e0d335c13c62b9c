#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows edition's window under Wine and Xvfb, as a player gets it: the zip unpacked into a
# folder whose name has spaces and non-ASCII letters, SDL's dummy audio driver. The start screen
# shows, Up brings the game's board, Alt+X ends the program with 0, and the score file is made
# under %APPDATA%\Fizzlark; a replay watched there and sought back starts the program again,
# which still ends with 0 and the replay's verdict. Screenshots go to OUT (default
# build/windows/window-test).
# Usage: scripts/wine-window-test.sh ZIP [OUT]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
zip=$(realpath "$1")
shots=$(realpath -m "${2:-$here/build/windows/window-test}")
. "$here/scripts/xvfb-session.sh"
rm -rf "$shots"
mkdir -p "$shots"
fail() { echo "wine-window-test.sh: $*" >&2; exit 1; }

folder="$work/Spiele für Jörg und Zoë"
mkdir -p "$folder"
(cd "$folder" && unzip -q "$zip")
game=$(echo "$folder"/fizzlark-*-windows-x64)
start_xvfb wine-window-test.sh 1024x768x24
# A prefix of its own: Wine's desktop process, started by a run without a display, would serve
# this one too while the test prefix's wineserver lives.
export WINEPREFIX=$here/build/windows/wine-window WINEDEBUG=-all SDL_AUDIODRIVER=dummy
[ -f "$WINEPREFIX/system.reg" ] || wine wineboot --init >/dev/null 2>&1
appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Fizzlark
rm -rf "$appdata"

(cd "$game" && exec wine ./fizzlark.exe --scale=2 >"$work/out.txt" 2>"$work/err.txt") &
program_pid=$!

# Waits up to $1 tenths of a second for the command after it to succeed.
within() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
window=""
find_window() {
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/err.txt"; fail "the program ended"; }
  window=$(xdotool search --onlyvisible --name Fizzlark 2>/dev/null | head -1)
  [ -n "$window" ]
}
within 600 find_window || { cat "$work/err.txt"; fail "no window within 60 s"; }
shot() { import -window root "$shots/$1.png"; }
# How far a screenshot is from black (0 is all black), and two screenshots from each other.
level() { convert "$shots/$1.png" -colorspace Gray -format '%[fx:mean]' info:; }
differ() { [ "$(compare -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1 || true)" != 0 ]; }
drawn() { shot start && awk "BEGIN { exit !($(level start) > 0.01) }"; }
within 300 drawn || fail "the window stays black"
# The start screen waits; once it stands still it is the one to look at.
settled() { shot start-a; sleep 0.5; shot start; ! differ start-a start; }
within 100 settled || fail "the start screen does not settle"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
shot start
# Up leaves the start screen for the board, whose prompt waits for Up to begin.
xdotool key --window "$window" Up 2>/dev/null
board() { shot board-a; sleep 0.3; shot board; differ start board && ! differ board-a board; }
within 100 board || fail "Up at the start screen shows no board"
# Through XTEST to the focused window, as a keyboard's keys come: Alt down before X.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool keydown Alt_L keydown x 2>/dev/null
sleep 0.1
xdotool keyup x keyup Alt_L 2>/dev/null
gone() { ! kill -0 "$program_pid" 2>/dev/null; }
within 300 gone || { shot after-alt-x; xdotool search --onlyvisible --name Fizzlark >&2 || echo "no window left" >&2; cat "$work/err.txt" >&2; fail "Alt+X does not end the program"; }
code=0
wait "$program_pid" || code=$?
program_pid=""
[ "$code" -eq 0 ] || { cat "$work/err.txt"; fail "exit code $code after Alt+X"; }
[ -s "$appdata/fizzlark.001" ] || fail "no score file in %APPDATA%\\Fizzlark"

# A replay watched in the window, sought back (Left): the program starts again in its place
# from the new point, and the run it replaced ends with its code once the replay is over. The
# recording is a run of 12 s on the shipped data (its start-up picture shows first).
printf "%s\n" "0 down Up" "40 up Up" "6000 down Up" "6040 up Up" "8000 down Left" "8040 up Left" \
  >"$work/keys.txt"
mkdir -p "$work/recorded"
code=0
(cd "$work/recorded" && wine "$game/fizzlark.exe" --headless --vram-cost=0 --seed=1 \
  --max-time=12000 --script=../keys.txt --record=../watch.replay >/dev/null \
  2>"$work/record-err.txt") || code=$?
[ "$code" -eq 124 ] ||
  { cat "$work/record-err.txt"; fail "recording a replay headless: exit $code"; }
(cd "$work/recorded" && exec wine "$game/fizzlark.exe" --scale=2 --replay=../watch.replay \
  >"$work/out.txt" 2>"$work/err.txt") &
program_pid=$!
window=""
within 600 find_window || { cat "$work/err.txt"; fail "no window for the replay within 60 s"; }
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
# Once it plays, some seconds into it (the point sought from), then Left: back to the start.
in_game() { grep -q "CD-ROM drive" "$work/err.txt" 2>/dev/null; }
within 300 in_game || { cat "$work/err.txt"; fail "the replay does not start"; }
sleep 5
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Left 2>/dev/null
within 900 gone || { cat "$work/err.txt" >&2; fail "the replay sought back does not end"; }
code=0
wait "$program_pid" || code=$?
program_pid=""
starts=$(grep -c "CD-ROM drive" "$work/err.txt" || true)
[ "$code" -eq 0 ] || { cat "$work/err.txt"; fail "exit code $code after watching the replay"; }
[ "$starts" -eq 2 ] ||
  { cat "$work/err.txt"; fail "the seek back started the program $starts times, not twice"; }
grep -q "replay matched" "$work/err.txt" ||
  { cat "$work/err.txt"; fail "the replay sought back does not match"; }

rm -f "$shots"/*-a.png
echo "wine-window-test.sh: the window showed the start screen and the board, Alt+X ended it (0);" \
  "the score file is in %APPDATA%\\Fizzlark; a replay sought back started the program again and" \
  "matched (0); screenshots in $shots"
