#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the web edition and serves it on 127.0.0.1 with a plain static server.
# Usage: scripts/play-web.sh [PORT]   (default 8000); open the address it prints.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
port="${1:-8000}"
"$top/scripts/install-deps.sh" web
cd "$top"
cmake --preset web >/dev/null
cmake --build --preset web
echo "Fizzlark: http://127.0.0.1:$port/  (?aargh! for the wobble mode; Ctrl+C stops the server)"
exec /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$top/build/web/site"
