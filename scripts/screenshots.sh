#!/usr/bin/env bash
# Pictures of each page of the main window, taken in a real X server (Xvfb) on a fresh demo
# folder after a transfer: screenshots/*.png.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset default --target kestrova_screenshots kestrova-aktar
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts/make-demo.sh "$work/demo" --fresh
mkdir -p screenshots
xvfb-run -a -s "-screen 0 1024x768x24" build/tests/kestrova_screenshots "$work/demo" "$PWD/screenshots"
ls screenshots/*.png
