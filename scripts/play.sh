#!/usr/bin/env bash
# Builds the game and starts it in the player's own game directory, where the score file lives.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
cmake --preset release -S "$top" >/dev/null
cmake --build "$top/build/release" --target fizzlark
game_dir="${XDG_DATA_HOME:-$HOME/.local/share}/fizzlark"
mkdir -p "$game_dir"
for f in fizzlark.002 fizzlark.003; do
  if [ ! -e "$game_dir/$f" ] && [ -e "$top/data/$f" ]; then cp "$top/data/$f" "$game_dir/$f"; fi
done
cd "$game_dir"
exec "$top/build/release/fizzlark" "$@"
