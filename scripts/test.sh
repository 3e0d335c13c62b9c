#!/usr/bin/env bash
# Builds everything in the release preset and runs the whole test suite.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
preset="${1:-release}"
cmake --preset "$preset" -S "$top" >/dev/null
cmake --build "$top/build/$preset"
ctest --preset "$preset" -j "$(nproc)"
