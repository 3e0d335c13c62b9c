#!/usr/bin/env bash
# Builds the Debian package: build/package/dist/fizzlark_VERSION_ARCH.deb (printed at the end).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh" package
cd "$top"
cmake --preset package >/dev/null
cmake --build --preset package
rm -f build/package/dist/*.deb
cpack --preset package >/dev/null
ls "$top"/build/package/dist/*.deb
