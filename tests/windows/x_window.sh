# Helpers for the tests that use a program's window in an X server (sourced).

# Prints the first visible window whose name matches PATTERN, waiting up to a minute; nothing
# when none appears.
find_window() {
    local window=""
    for _ in $(seq 600); do
        window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    echo "$window"
}

# Sets X, Y, WIDTH and HEIGHT of WINDOW and fails unless its middle is the middle of the
# 1024x768 screen (there is no window manager to place it). TITLE_BAR: the most that the window
# may stand lower, where the program placed its frame with a title bar that no window manager
# draws here (Windows' own frame, under Wine).
check_centred() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    local lower=$((Y + HEIGHT / 2 - 384))
    [ $((X + WIDTH / 2 - 512)) -ge -2 ] && [ $((X + WIDTH / 2 - 512)) -le 2 ] &&
        [ "$lower" -ge -2 ] && [ "$lower" -le $((${2:-0} + 2)) ] ||
        fail "not centred: ${WIDTH}x${HEIGHT}+$X+$Y"
}
