#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the game and its board server and starts the server on 127.0.0.1 with a SQLite file.
# Usage: scripts/serve.sh [PORT] [SERVER-OPTION...]   (default port 8080; the database is
# build/release/board.db). The web edition is served under /play/ when build/web/site exists.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
port="${1:-8080}"
shift || true
"$top/scripts/install-deps.sh" server
cd "$top"
cmake --preset release >/dev/null
cmake --build build/release -j 6 --target fizzlark fizzlark-server
site=()
if [ -f build/web/site/index.html ]; then
  site=(--site="$top/build/web/site")
else
  echo "serve.sh: no web edition built (cmake --preset web && cmake --build --preset web): /play/ is absent" >&2
fi
echo "Fizzlark board: http://127.0.0.1:$port/  (database build/release/board.db; Ctrl+C stops it)"
exec build/release/fizzlark-server --listen="127.0.0.1:$port" --db=build/release/board.db "${site[@]}" "$@"
