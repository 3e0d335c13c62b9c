#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that C++ sources keep the house layout (.clang-format). With BASE (a commit), only the
# files changed since it; without, every tracked source. Usage: check-format.sh [BASE]
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/install-deps.sh" test
if [ $# -gt 0 ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$1" -- '*.cpp' '*.h' '*.c')
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c')
fi
[ ${#files[@]} -eq 0 ] && exit 0
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/check-format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/check-format.$$ | cut -d: -f1 | sort -u |
    sed 's/^/not in the house layout (clang-format -i): /' >&2
  rm -f /tmp/check-format.$$
  exit 1
fi
rm -f /tmp/check-format.$$
echo "layout: ${#files[@]} files as clang-format lays them out"
