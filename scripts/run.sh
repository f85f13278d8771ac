#!/usr/bin/env bash
# Installs what is missing, builds, makes the demo program folder demo-run/ from demo/ and runs
# the program there on its simulated terminals: the window where there is a display, the
# command-line transfer where there is none.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default

scripts/make-demo.sh demo-run
unset KESTROVA_SIMULATOR

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x demo-run/kestrova ]; then
    exec demo-run/kestrova
fi

echo "== kestrova-aktar on demo-run/ (no display: the command-line transfer)"
status=0
demo-run/kestrova-aktar || status=$?
# 3: a terminal did not answer, which the demo's "Şube Kapısı" never does.
if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then exit "$status"; fi
echo
echo "== demo-run/Hareketler.txt (first lines)"
head -n 5 demo-run/Hareketler.txt
