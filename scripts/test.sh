#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the core, end-to-end and
# window tests, the Windows build under Wine (with the window program and its installer), the core tests again under address and undefined-behaviour sanitizers, and each
# fuzz target for a short fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# Qt for Windows, for the cross-built window program: built once per machine (about half an
# hour), then found in its cache.
qt_windows=$(scripts/build-qt-windows.sh | tail -n 1)

cmake --preset default -DKESTROVA_QT_PREFIX="$qt_windows" >/dev/null
cmake --build --preset default
ctest --preset default -j2

cmake --preset asan >/dev/null
cmake --build --preset asan --target core_tests
ctest --preset asan -j2

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
scripts/fuzz.sh build-fuzz "${KESTROVA_FUZZ_SECONDS:-20}"
