#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The rules the compiler cannot see: game code includes no SDL, POSIX or emscripten header,
# every stderr line in src/ goes through platform::Report, and every source of ours says its
# licence in its first lines. Usage: source_rules.sh SOURCE_DIR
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
missing=()
while IFS= read -r -d '' file; do
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier:' || missing+=("${file#"$1"/}")
done < <(find "$1/src" "$1/tests" "$1/tools" "$1/bench" "$1/fuzz" "$1/scripts" "$1/web" \
              -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.sh' -o -name '*.py' \
                         -o -name '*.js' -o -name '*.css' -o -name '*.html' \) -print0)
if [ ${#missing[@]} -gt 0 ]; then
    echo "no SPDX-License-Identifier in the first lines:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    status=1
fi
exit $status
