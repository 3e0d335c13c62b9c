#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every test binary of the Windows build once under Wine (a Wine process costs 30-40 ms: not
# one per test, as ctest would), then checks that a replay the Linux build recorded matches here.
# Usage: scripts/wine-tests.sh BUILD_DIR [LINUX_FIZZLARK]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
linux=${2:+$(realpath "$2")}
logs=$build/wine-tests
rm -rf "$logs"
mkdir -p "$logs"
export TMPDIR=${TMPDIR:-/tmp}

run_one() {  # binary: its log and its XML report in $logs
  local name
  name=$(basename "$1" .exe)
  # Wine's Z: drive is this machine's root; the report's name is given in Windows' form.
  local report="Z:${logs//\//\\}\\$name.xml"
  "$here/scripts/wine-run.sh" "$1" --gtest_brief=1 --gtest_output="xml:$report" \
    >"$logs/$name.log" 2>&1 && echo "$name ok" || echo "$name FAILED ($?)"
}
export -f run_one
export here logs
started=$SECONDS
find "$build/tests" -maxdepth 1 -name 'test_*.exe' | sort |
  xargs -P "${FIZZ_TEST_JOBS:-4}" -I{} bash -c 'run_one {}' | sort | tee "$logs/summary.txt"

# What ran, passed, skipped (and why), failed, from the reports.
python3 - "$logs" <<'PY'
import glob, sys, xml.etree.ElementTree as ET
ran = passed = 0
skipped, failed = [], []
for report in sorted(glob.glob(sys.argv[1] + "/*.xml")):
    for case in ET.parse(report).iter("testcase"):
        name = case.get("classname") + "." + case.get("name")
        ran += 1
        if case.find("failure") is not None:
            failed.append(name)
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            why = case.find("skipped")
            skipped.append(name + (": " + why.get("message", "").strip().splitlines()[-1]
                                   if why is not None and why.get("message") else ""))
        else:
            passed += 1
print(f"under Wine: {ran} tests, {passed} passed, {len(skipped)} skipped, {len(failed)} failed")
for s in skipped:
    print("  skipped", s)
for f in failed:
    print("  FAILED", f)
PY
grep -h 'POSIX-only' "$build"/CTestTestfile.cmake "$build"/tests/CTestTestfile.cmake 2>/dev/null |
  sed -n "s/.*echo '\([^']*\)'.*/\1/p" | head -1 || true

status=0
grep -q FAILED "$logs/summary.txt" && status=1

# A replay the Linux build recorded plays back to the same outcome here, from a folder whose name
# has a space and a non-ASCII letter, as a player's may.
if [ -n "$linux" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/linux" "$work/Spiele für mich"
  printf "%s\n" "0 down Up" "6000 down J" "6040 up J" "6100 down O" "6140 up O" \
    "6600 down Enter" "6640 up Enter" "8600 down N" "8640 up N" >"$work/keys.txt"
  (cd "$work/linux" && "$linux" --headless --vram-cost=0 --seed=1 --script="$work/keys.txt" \
    --record=run.replay >/dev/null 2>&1)
  cp "$work/linux/run.replay" "$work/Spiele für mich/"
  mkdir -p "$work/tmp"
  if (cd "$work/Spiele für mich" && TMPDIR=$work/tmp \
      "$here/scripts/wine-run.sh" "$build/fizzlark.exe" --headless --replay=run.replay \
        >/dev/null 2>"$work/replay.err") && grep -q 'replay matched' "$work/replay.err"; then
    echo "Linux replay under Wine: $(grep 'replay matched' "$work/replay.err")"
  else
    echo "Linux replay under Wine: FAILED"; cat "$work/replay.err"; status=1
  fi
fi
echo "wine-tests.sh: $((SECONDS - started)) s"
exit $status
