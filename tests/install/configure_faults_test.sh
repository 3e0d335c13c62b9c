#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures the tree in scratch folders with a library hidden, as a machine without its set
# sees it: a missing X11 piece is a clear configure error; a server asked for without its
# libraries (or without pkg-config) is left out with a note, and the configure goes on.
# Usage: configure_faults_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "configure_faults_test: $*" >&2; exit 1; }

# A pkg-config folder with every installed .pc file but the hidden ones.
hide() {
  local dir="$work/pc-$1"
  mkdir -p "$dir"
  local found
  for found in $(pkg-config --variable pc_path pkg-config | tr ':' ' '); do
    [ -d "$found" ] || continue
    for pc in "$found"/*.pc; do
      [ -e "$pc" ] && [ ! -e "$dir/$(basename "$pc")" ] && ln -s "$pc" "$dir/"
    done
  done
  for name in "$@"; do rm -f "$dir/$name.pc"; done
  echo "$dir"
}
configure() {  # NAME PKG_CONFIG_LIBDIR CMAKE_ARGS...: the configure's output in $work/NAME.log
  local name=$1 pc=$2
  shift 2
  PKG_CONFIG_LIBDIR=$pc cmake -S "$src" -B "$work/$name" -G Ninja -DFIZZ_BUILD_TESTS=OFF \
    -DFIZZ_BUILD_BENCH=OFF "$@" >"$work/$name.log" 2>&1
}
no_window=(-DFIZZ_WITH_SDL=OFF -DFIZZ_WITH_PNG=OFF -DFIZZ_WITH_SNDFILE=OFF)

for missing in xext x11; do
  if configure "no-$missing" "$(hide "$missing" "$missing")" -DFIZZ_BUILD_SERVER=OFF; then
    fail "configured with SDL on and no $missing.pc"
  fi
  grep -q "the window needs Xlib and Xext: install libx11-dev and libxext-dev" "$work/no-$missing.log" ||
    fail "without $missing.pc: $(grep -A3 'CMake Error' "$work/no-$missing.log" | head -n 4)"
done

configure no-server-libs "$(hide server-libs sqlite3 libseccomp libpq)" "${no_window[@]}" \
  -DFIZZ_BUILD_SERVER=ON -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON ||
  fail "the server's libraries hidden: $(grep -A3 'CMake Error' "$work/no-server-libs.log" | head -n 4)"
grep -q "fizzlark-server left out: it needs libsqlite3-dev" "$work/no-server-libs.log" ||
  fail "the server's libraries hidden: no note that the server is left out"

configure no-pkg-config "$(hide none)" "${no_window[@]}" -DFIZZ_BUILD_SERVER=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON ||
  fail "no pkg-config: $(grep -A3 'CMake Error' "$work/no-pkg-config.log" | head -n 4)"
grep -q "fizzlark-server left out: it needs pkg-config" "$work/no-pkg-config.log" ||
  fail "no pkg-config: no note that the server is left out"
echo "configure_faults_test: X11 pieces refused at configure; the server left out with a note"
