#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages with Debian's compiler and linker flags (dpkg-buildflags, every
# hardening feature on), and the web edition (the web preset): build/package/dist/*.deb, the
# game's package fizzlark_VERSION_ARCH.deb printed last.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh" package server web
cd "$top"  # dpkg-buildflags maps this folder's path out of the binaries
# The web edition first (emscripten, its own preset): its site folder becomes fizzlark-web.
cmake --preset web >/dev/null
cmake --build --preset web -j 6 >/dev/null
flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cppflags=$(flag CPPFLAGS)
ldflags=$(flag LDFLAGS)
cmake --preset package \
  -DCMAKE_C_FLAGS="$cppflags $(flag CFLAGS)" -DCMAKE_CXX_FLAGS="$cppflags $(flag CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" -DFIZZ_WEB_SITE="$top/build/web/site" >/dev/null
cmake --build --preset package -j 6  # the machine may be shared
rm -f build/package/dist/*.deb
cpack --preset package >/dev/null
game=$(ls build/package/dist/fizzlark_*.deb)
ls build/package/dist/*.deb | grep -vxF "$game" | sed "s|^|$top/|" || true
echo "$top/$game"
