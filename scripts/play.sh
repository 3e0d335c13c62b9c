#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the game, installs it inside the build tree, and starts it where the player stands.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh" play
cmake -S "$top" --preset play >/dev/null
# What the install holds: the game, its window module, icons and documents; no tests or tools.
cmake --build "$top/build/play" --target fizzlark fizzlark_icons fizzlark_docs
# The installed layout gives the binary its picture and font; paths typed stay relative to here.
cmake --install "$top/build/play" --prefix "$top/build/play/installed" >/dev/null
exec "$top/build/play/installed/bin/fizzlark" "$@"
