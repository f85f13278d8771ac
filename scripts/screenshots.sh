#!/usr/bin/env bash
# Pictures of each page of the main window, the device dialog and the personnel window, taken on
# a fresh demo folder after a transfer: natively under Xvfb into docs/screenshots/linux/, and,
# when the Windows build is there (scripts/test.sh makes it), the cross-built program under Wine
# into docs/screenshots/windows/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset default --target kestrova_screenshots kestrova-aktar
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts/make-demo.sh "$work/linux" --fresh
mkdir -p docs/screenshots/linux
xvfb-run -a -s "-screen 0 1024x768x24" build/tests/kestrova_screenshots "$work/linux" \
    "$PWD/docs/screenshots/linux"
ls docs/screenshots/linux/*.png

windows_tool=build/win64/tests/kestrova_screenshots.exe
if [ -f "$windows_tool" ] && [ -d build/wineprefix ]; then
    scripts/make-demo.sh "$work/windows" --fresh
    mkdir -p docs/screenshots/windows
    export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
    wine=/usr/lib/wine/wine64
    # The tool's pictures are written before it ends; under Wine it may not end by itself.
    KESTROVA_SIMULATOR= timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$wine" "$windows_tool" \
        "$("$wine" winepath -w "$work/windows/" | tr -d '\r')" \
        "$("$wine" winepath -w "$PWD/docs/screenshots/windows" | tr -d '\r')" >/dev/null 2>&1 || true
    wineserver -k || true
    ls docs/screenshots/windows/*.png
fi
