#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Loads the bash completion as bash-completion would and completes command lines with it, as a
# player pressing Tab: options, their values, files of the right kind, the game's word; and it
# offers every option the program's --help names.
# Usage: completion_test.sh COMPLETION_FILE FIZZLARK_BINARY
set -uo pipefail
completion=$(realpath "$1")
binary=$(realpath "$2")
fail() { echo "completion_test: $*" >&2; exit 1; }
[ -f /usr/share/bash-completion/bash_completion ] || fail "bash-completion is not installed"
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"
[ "$(complete -p fizzlark 2>/dev/null)" = "complete -F _fizzlark fizzlark" ] ||
  fail "$completion does not complete fizzlark"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/discs"
touch "$work/music.cue" "$work/notes.txt" "$work/game.replay"
cd "$work" || exit 1
# Outside a real Tab press compopt refuses to run: note what it was asked instead.
compopt() { echo "$*" >>"$work/compopt"; }

# What Tab offers after LINE (the word under the cursor is the last one; a line that ends in a
# space completes a new, empty word). Bash splits "--scale=1" at "=" as readline does.
complete_line() {
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  # The same word breaks as readline's (COMP_WORDBREAKS holds "="): "--scale=1" is three words.
  read -ra COMP_WORDS <<<"$(sed -E 's/=/ = /g' <<<"$line")"
  [[ $line == *" " || $line == *"=" ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  rm -f "$work/compopt"
  _fizzlark fizzlark "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
  # An option that takes a value leaves the cursor after its "=", not after a space.
  [ -f "$work/compopt" ] && printf ' (%s)' "$(paste -sd ' ' "$work/compopt")"
  return 0
}

failures=0
while IFS='|' read -r line expect; do
  got=$(complete_line "$line")
  if [ "$got" != "$expect" ]; then
    echo "completion_test: '$line' completes to '$got', expected '$expect'" >&2
    failures=$((failures + 1))
  fi
done <<'EOF'
fizzlark --sca|--scale= (-o nospace)
fizzlark --sc|--scale= --script= (-o nospace)
fizzlark --cdrom-d|--cdrom-door= (-o nospace)
fizzlark --fulls|--fullscreen
fizzlark --no-|--no-aspect --no-vsync
fizzlark --cdrom-door=|open
fizzlark --scale=1|1 10 11 12 13 14 15 16
fizzlark --cdrom=|discs music.cue (-o filenames)
fizzlark --replay=|discs game.replay (-o filenames)
fizzlark --game-dir=|discs (-o filenames)
fizzlark --config=|discs game.replay music.cue notes.txt (-o filenames)
fizzlark --volume=|
fizzlark --scale 1|1 10 11 12 13 14 15 16
fizzlark --replay |discs game.replay (-o filenames)
fizzlark --cdrom-door |open
fizzlark --seed 7 --fulls|--fullscreen
fizzlark --fullscreen aa|aargh!
fizzlark -- --|
fizzlark -- a|aargh!
EOF
[ "$failures" -eq 0 ] || fail "$failures completions were wrong"

# Every option of --help is offered, and nothing that --help does not name.
offered=$(complete_line "fizzlark --" | sed 's/ (.*)$//' | tr ' ' '\n' | sed 's/=$//' | grep -vx -- '--' | sort)
named=$("$binary" --help | grep -oE '^ +(-h, )?--[a-z-]+' | sed 's/.*--/--/' | sort -u)
[ -n "$named" ] || fail "no options in $binary --help"
[ "$offered" = "$named" ] ||
  fail "completion and --help differ: $(diff <(echo "$offered") <(echo "$named") | grep '^[<>]' | tr '\n' ' ')"
echo "completion_test: $(wc -l <<<"$named") options offered, every case completed as expected"
