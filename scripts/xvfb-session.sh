# SPDX-License-Identifier: MIT
# Sourced by the scripts that measure a window: a work folder, a private Xvfb on a display it
# picks itself, and at exit the end of it, of the program under test ($program_pid) and of the folder.
work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# start_xvfb NAME GEOMETRY: Xvfb writes its display's number once it is ready; NAME starts the
# error line.
start_xvfb() {
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "$1: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
}
