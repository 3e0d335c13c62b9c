#!/usr/bin/env bash
# Builds the game, installs it inside the build tree, and starts it where the player stands.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
cmake --preset release -S "$top" >/dev/null
cmake --build "$top/build/release" --target fizzlark
# The installed layout gives the binary its picture and font; paths typed stay relative to here.
cmake --install "$top/build/release" --prefix "$top/build/release/play" >/dev/null
exec "$top/build/release/play/bin/fizzlark" "$@"
