#!/usr/bin/env bash
# The window program in a real X server (Xvfb), as the window system shows it and as a person
# uses it: the title exactly as set (no application name appended), the window centred on the
# screen, "Bilgileri Aktar" clicked with the mouse writing every line of the demo, and a second
# window on the same folder refused.
#
#   real_window.sh <kestrova> <source dir>
set -euo pipefail
kestrova=$(realpath "$1")
source_dir=$(realpath "$2")
if [ "${3:-}" != "--inside" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$kestrova" "$source_dir" --inside
fi
pid=""
work=$(mktemp -d)
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$source_dir/demo/." "$work/"
mkdir -p "$work/Backup"
cp "$kestrova" "$work/kestrova"
title='Kestrova Zaman Sistemleri - Tel: 0 (212) 000 00 00 - v2.1'

fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=x_window.sh
source "$source_dir/tests/windows/x_window.sh"

run_in_x() {
    export QT_QPA_PLATFORM=xcb
    unset KESTROVA_SIMULATOR
    (cd "$work" && exec ./kestrova) >"$work/log" 2>&1 &
    pid=$!
    local window
    window=$(find_window "^${title//(/\\(}")
    [ -n "$window" ] || { cat "$work/log"; fail "no window appeared"; }
    shown=$(xdotool getwindowname "$window")
    [ "$shown" = "$title" ] || fail "the window system shows the title '$shown'"
    check_centred "$window"
    # "Bilgileri Aktar": 169x33 at (8, 254) of the first page, below the page tabs.
    xdotool mousemove --window "$window" 92 300 click 1
    for _ in $(seq 100); do
        [ -f "$work/Hareketler.txt" ] && [ "$(wc -l <"$work/Hareketler.txt")" -ge 441 ] && break
        sleep 0.1
    done
    lines=$(wc -l <"$work/Hareketler.txt" 2>/dev/null || echo 0)
    [ "$lines" = 441 ] || fail "the click wrote $lines lines, not 441"
    echo "ok: title '$shown', ${WIDTH}x${HEIGHT}+$X+$Y, $lines lines"
    second_window
}

# A second window on the same program folder says that the folder is open, names it, and ends
# when its message is answered; the first one goes on.
second_window() {
    (cd "$work" && exec ./kestrova) >"$work/log2" 2>&1 &
    local second=$! box="" name="" status=0
    # The message box, found by the second process's id; "Tamam" at its bottom right corner,
    # clicked until the process has ended (a box still being mapped takes no click).
    for _ in $(seq 300); do
        kill -0 "$second" 2>/dev/null || break
        box=$(xdotool search --onlyvisible --pid "$second" 2>/dev/null | head -n 1 || true)
        if [ -n "$box" ]; then
            name=$(xdotool getwindowname "$box" 2>/dev/null || true)
            eval "$(xdotool getwindowgeometry --shell "$box" 2>/dev/null || echo :)"
            xdotool mousemove --window "$box" $((WIDTH - 50)) $((HEIGHT - 22)) click 1 2>/dev/null || true
        fi
        sleep 0.2
    done
    [ "$name" = "Kestrova" ] || fail "the second window showed no message"
    kill -0 "$second" 2>/dev/null && fail "the second window did not end"
    wait "$second" || status=$?
    [ "$status" = 0 ] || fail "the second window ended with $status"
    kill -0 "$pid" 2>/dev/null || fail "the first window ended"
    echo "ok: a second window on the folder said so and ended"
}

run_in_x
