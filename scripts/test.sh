#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything in the release preset and runs the whole test suite.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-release}"
if [ "$preset" = release ] || [ "$preset" = ci ]; then
  "$top/scripts/install-deps.sh" test web server  # their suites hold the browser and board tests
else
  "$top/scripts/install-deps.sh" test server
fi
cmake --preset "$preset" -S "$top" >/dev/null
cmake --build "$top/build/$preset"
if [ "$preset" = release ] || [ "$preset" = ci ]; then
  # The web edition, for the browser test the release (and ci) suite runs.
  (cd "$top" && cmake --preset web >/dev/null && cmake --build --preset web)
fi
ctest --preset "$preset" -j "$(nproc)"
