#!/usr/bin/env bash
# Builds everything in the release preset and runs the whole test suite.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
preset="${1:-release}"
cmake --preset "$preset" -S "$top" >/dev/null
cmake --build "$top/build/$preset"
if [ "$preset" = release ] || [ "$preset" = ci ]; then
  # The web edition, for the browser test the release (and ci) suite runs.
  (cd "$top" && cmake --preset web >/dev/null && cmake --build --preset web)
fi
ctest --preset "$preset" -j "$(nproc)"
