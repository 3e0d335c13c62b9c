#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz preset and runs every libFuzzer target for a bounded time from its seed corpus.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60 per target; FUZZ_WORKERS=N runs N processes each)
# fuzz/dict/TARGET.dict is the target's dictionary; fuzz/corpus/TARGET/ its kept seeds and
# regression inputs (run by `ctest --preset fuzz` too).
# New inputs and any crash go to fuzz/corpus-run/, which git ignores; the seeds stay as they are.
set -euo pipefail
seconds=${1:-60}
workers=${FUZZ_WORKERS:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh fuzz server
# Third-party leaks (libvorbis on a malformed Ogg) are not ours to find.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

cmake --preset fuzz >/dev/null
targets=()
for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake --build --preset fuzz --target "${targets[@]}"

max_len() {
    case "$1" in
        fuzz_pcx) echo 135000 ;;  # a data part of 64 KiB and more must be reachable
        fuzz_disc) echo 70000 ;;  # a sheet and a track file with some sound in it
        fuzz_font) echo 8192 ;;
        fuzz_replay) echo 16384 ;;  # a real recording with two score files in it
        *) echo 4096 ;;
    esac
}

# What of libFuzzer's output is worth showing: start, end, counts and anything that went wrong.
report='^#[0-9]+[[:space:]]*(INITED|DONE)|stat::number_of_executed_units|INFO: exiting|ERROR|SUMMARY|artifact|deadly'
failed=()
for name in "${targets[@]}"; do
    work="fuzz/corpus-run/$name"
    mkdir -p "$work" fuzz/corpus-run/artifacts
    args=(-max_total_time="$seconds" -max_len="$(max_len "$name")" -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -close_fd_mask=3 -artifact_prefix="fuzz/corpus-run/artifacts/$name-")
    [ "$workers" -gt 1 ] && args+=(-fork="$workers")
    [ -f "fuzz/dict/$name.dict" ] && args+=(-dict="fuzz/dict/$name.dict")
    # Large pictures from the start, not only after the inputs have grown to them.
    [ "$name" = fuzz_pcx ] && args+=(-len_control=0)
    echo "== $name: $seconds s"
    set +e
    "build/fuzz/fuzz/$name" "${args[@]}" "$work" "fuzz/corpus/$name" 2>&1 |
        grep -E --line-buffered "$report"
    status=${PIPESTATUS[0]}
    set -e
    [ "$status" -eq 0 ] || failed+=("$name")
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzz: failures in ${failed[*]} (inputs in fuzz/corpus-run/artifacts/)" >&2
    exit 1
fi
echo "fuzz: all targets ran $seconds s without a failure"
