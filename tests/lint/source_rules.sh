#!/usr/bin/env bash
# The rules the compiler cannot see: game code includes no SDL, POSIX or emscripten header, and
# every stderr line in src/ goes through platform::Report. Usage: source_rules.sh SOURCE_DIR
set -uo pipefail
src="$1/src"
status=0
game_dirs=("$src/game" "$src/video" "$src/text" "$src/image" "$src/input" "$src/cdaudio")
system_headers='#include[[:space:]]*<(SDL|emscripten|unistd\.h|fcntl\.h|dirent\.h|dlfcn\.h|poll\.h|pthread\.h|signal\.h|termios\.h|time\.h|sys/)'
if hits=$(grep -rnE "$system_headers" "${game_dirs[@]}"); then
    echo "game code includes a platform header:" >&2
    echo "$hits" >&2
    status=1
fi
if hits=$(grep -rnE 'std::cerr|fprintf\(stderr|fputs\([^;]*stderr|std::clog' "$src" |
          grep -v "^$src/platform/base/report.cpp:"); then
    echo "stderr written outside platform::Report:" >&2
    echo "$hits" >&2
    status=1
fi
exit $status
