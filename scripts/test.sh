#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the core, end-to-end and
# window tests, the Windows build under Wine (with the window program and its installer), the
# core tests again under address and undefined-behaviour sanitizers, and each fuzz target for a
# short fixed time. Each phase's start is printed with the time since the command began.
set -euo pipefail
cd "$(dirname "$0")/.."

began=$SECONDS
phase() { printf '[%02d:%02d] %s\n' $(((SECONDS - began) / 60)) $(((SECONDS - began) % 60)) "$1"; }

phase "set-up"
scripts/setup.sh
# Qt for Windows, for the cross-built window program: built once per machine, then found in
# its cache.
phase "Qt for Windows"
qt_windows=$(scripts/build-qt-windows.sh | tail -n 1)

phase "build"
cmake --preset default -DKESTROVA_QT_PREFIX="$qt_windows" >/dev/null
cmake --build --preset default

# The Wine steps run one at a time and leave a core free: the sanitizer and fuzz builds and
# their runs go beside them, their output kept until the end.
phase "tests, and beside them the sanitizer and fuzz builds"
side_log=$(mktemp)
(
    set -e
    cmake --preset asan >/dev/null
    cmake --build --preset asan --target core_tests
    ctest --preset asan -j1
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz
    scripts/fuzz.sh build-fuzz "${KESTROVA_FUZZ_SECONDS:-20}"
) >"$side_log" 2>&1 &
side=$!
status=0
ctest --preset default -j2 || status=$?
phase "tests done; waiting for the sanitizer and fuzz runs"
side_status=0
wait "$side" || side_status=$?
echo "--- sanitizer and fuzz runs ---"
if [ "$side_status" -eq 0 ]; then
    grep -E 'tests passed|^== |Done|stat::' "$side_log" || true
else
    tail -n 150 "$side_log"
    echo "FAILED: the sanitizer or fuzz runs (exit $side_status)"
fi
rm -f "$side_log"
phase "end"
[ "$status" -eq 0 ] && [ "$side_status" -eq 0 ]
