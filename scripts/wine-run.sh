#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine in the cross build's own prefix, with the DLLs it needs on
# its path: the dependencies' prefix, MinGW's zlib and the posix C++ runtime.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARG...]   (FIZZ_WINE_PREFIX, FIZZ_WIN_PREFIX: folders;
# without them, those of build/windows)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
: "${FIZZ_WINE_PREFIX:=$here/build/windows/wine}"
: "${FIZZ_WIN_PREFIX:=$here/build/windows/deps/prefix}"
export WINEPREFIX=$FIZZ_WINE_PREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
# Wine's Z: drive is the root of this machine.
z() { local p=$1; echo "Z:${p//\//\\}"; }
export WINEPATH="$(z "$FIZZ_WIN_PREFIX/bin");$(z /usr/x86_64-w64-mingw32/lib);$(z "$runtime")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wine wineboot --init >/dev/null 2>&1 || true
fi
exec wine "$@"
