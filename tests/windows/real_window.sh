#!/usr/bin/env bash
# The window program in a real X server (Xvfb), as the window system shows it and as a person
# uses it: the title exactly as set (no application name appended), the window centred on the
# screen, "Bilgileri Aktar" clicked with the mouse writing every line of the demo, and a second
# window on the same folder refused. Then, under a window manager on a 1280x800 screen at twice
# the scale, the main window and a dialog open wholly on the screen, title bars included.
#
#   real_window.sh <kestrova> <source dir>
set -euo pipefail
kestrova=$(realpath "$1")
source_dir=$(realpath "$2")
if [ -z "${3:-}" ]; then
    xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$kestrova" "$source_dir" --inside
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$kestrova" "$source_dir" --scaled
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
    window=$(find_window "${title//(/\\(}\$")
    [ -n "$window" ] || { cat "$work/log"; fail "no window appeared"; }
    shown=$(xdotool getwindowname "$window")
    # The program folder first, so that two folders' windows are told apart.
    [ "$shown" = "$work - $title" ] || fail "the window system shows the title '$shown'"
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

# Fails unless WINDOW's frame, as the window manager drew it, lies within the 1280x800 screen.
check_on_screen() {
    local window=$1 what=$2 left right top bottom x y
    read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
        sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')
    [ -n "$top" ] || fail "$what: the window manager gave no frame"
    [ "$top" -gt 0 ] || fail "$what: no title bar drawn"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # xwininfo's absolute place is the window's own, inside its frame.
    x=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
    [ $((y - top)) -ge 0 ] && [ $((x - left)) -ge 0 ] &&
        [ $((y + HEIGHT + bottom)) -le 800 ] && [ $((x + WIDTH + right)) -le 1280 ] ||
        fail "$what: frame $((WIDTH + left + right))x$((HEIGHT + top + bottom))+$((x - left))+$((y - top)) is not on the 1280x800 screen"
    echo "ok: $what ${WIDTH}x${HEIGHT}+$x+$y, title bar of $top pixels on the screen"
}

run_scaled() {
    command -v openbox >/dev/null || fail "openbox is not installed (scripts/setup.sh installs it)"
    openbox >"$work/wm.log" 2>&1 &
    local wm=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "openbox did not start"
    export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2
    unset KESTROVA_SIMULATOR
    (cd "$work" && exec ./kestrova) >"$work/log" 2>&1 &
    pid=$!
    local window dialog
    window=$(find_window "${title//(/\\(}\$")
    [ -n "$window" ] || { cat "$work/log"; fail "no window appeared"; }
    sleep 0.5  # the window manager's frame
    check_on_screen "$window" "main window at scale 2"
    # "Cihaz Ekle" on the second page, by the keyboard.
    xdotool windowactivate --sync "$window" key ctrl+Tab
    sleep 0.3
    xdotool key alt+e
    dialog=$(find_window "^Cihaz Ekle / Düzenle$")
    [ -n "$dialog" ] || fail "no device dialog appeared"
    sleep 0.5
    check_on_screen "$dialog" "device dialog at scale 2"
    kill "$wm" 2>/dev/null || true
}

if [ "${3:-}" = "--scaled" ]; then run_scaled; else run_in_x; fi
