#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds what the CD audio and window tests need under ThreadSanitizer and runs them (the tsan
# test preset picks them); two at a time, since the window tests keep real-time deadlines.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
scripts/install-deps.sh test server
cmake --preset tsan >/dev/null
targets=(fizzlark test_cdaudio test_e2e make_test_disc fizz_syscall_shim)
if grep -q '^FIZZ_WITH_SDL:BOOL=ON' build/tsan/CMakeCache.txt; then
  targets+=(fizzlark_window test_window window_probe)
fi
cmake --build build/tsan --target "${targets[@]}"
ctest --preset tsan -j 2
