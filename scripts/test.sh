#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the core, end-to-end and
# window tests, the core tests again under address and undefined-behaviour sanitizers, and each
# fuzz target for a short fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -j2

cmake --preset asan >/dev/null
cmake --build --preset asan --target core_tests
ctest --preset asan -j2

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
scripts/fuzz.sh build-fuzz "${KESTROVA_FUZZ_SECONDS:-20}"
