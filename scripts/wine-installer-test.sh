#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows installer under Wine: a silent install into a folder whose name has non-ASCII
# letters puts every file of the zip there and a Start-menu entry; the installed game
# runs; the uninstaller takes all of that away and leaves the player's scores.
# Usage: scripts/wine-installer-test.sh SETUP.exe
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
setup=$(realpath "$1")
fail() { echo "wine-installer-test.sh: $*" >&2; exit 1; }
export WINEPREFIX=$here/build/windows/wine-installer WINEDEBUG=-all
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wine wineboot --init >/dev/null 2>&1
drive=$WINEPREFIX/drive_c
# /D= takes the rest of the command line unquoted, and Wine quotes an argument with spaces:
# the folder here has no space (Program Files, the default, has one).
wine "$setup" /S '/D=C:\Spielesammlung-Jörg\Fizzlark' >/dev/null 2>&1
target="$drive/Spielesammlung-Jörg/Fizzlark"
for f in fizzlark.exe fizzlark-window.dll SDL2.dll fizzlark.002 fizzlark.003 README.txt uninstall.exe; do
  [ -f "$target/$f" ] || fail "$f not installed"
done
menu=$(find "$drive" -path '*Start Menu*' -name 'Fizzlark.lnk' | head -1)
[ -n "$menu" ] || fail "no Start-menu entry"
# The installed game plays headless (no display needed) and keeps its scores under %APPDATA%.
scores=$drive/users/$(id -un)/AppData/Roaming/Fizzlark
mkdir -p "$scores"
echo "a player's table" >"$scores/fizzlark.001"
(cd "$target" && wine ./fizzlark.exe --version >/dev/null 2>&1) || fail "the installed program does not run"
wine "$target/uninstall.exe" /S >/dev/null 2>&1
# The uninstaller runs from a copy of itself and returns at once: wait for it, with a limit.
for _ in $(seq 300); do [ -e "$target" ] || break; sleep 0.1; done
[ ! -e "$target" ] || fail "the uninstaller left $(ls "$target" | tr '\n' ' ')"
[ -z "$(find "$drive" -path '*Start Menu*' -name 'Fizzlark.lnk')" ] || fail "the Start-menu entry stays"
[ "$(cat "$scores/fizzlark.001")" = "a player's table" ] || fail "the uninstaller took the scores"
echo "wine-installer-test.sh: installed into C:\\Spielesammlung-Jörg\\Fizzlark with a Start-menu entry," \
  "ran, uninstalled; the scores in %APPDATA%\\Fizzlark stayed"
