#!/usr/bin/env bash
# At a fractional scale factor (1.5) the State pick list drops from the cell's left edge to the
# device pixel, wherever the window sits: the window is moved to several device positions, some
# of which are not a whole number of logical pixels, and each time the list's left edge is
# compared with the State cell's left edge as painted on the screen.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
start_display
use_sample_db "$2"
export QT_SCALE_FACTOR=1.5
db_dump "$E2E_DB" "$E2E_WORK/before.sql"

popup_open() { [ -n "$(find_popup "$APP_PID" "$wid")" ]; }
# Where Qt can put a window's corner: at qRound(1.5 * L) for a whole logical L (the screen's
# corner is 0), that is floor((3L + 1) / 2). A device pixel that no L reaches gets the nearest.
placeable() {
    local l
    for l in $(($1 * 2 / 3)) $(($1 * 2 / 3 + 1)); do
        [ $(((3 * l + 1) / 2)) -eq "$1" ] && return 0
    done
    return 1
}

start_custlist "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
activate_window "$wid"
read -r _ _ fw _ <<<"$(window_geometry "$wid")"
expect_eq "$fw" 630 "the window's device width at 1.5 (420 logical)"

exact=0
for x in 101 102 103 104 105; do
    xdotool windowmove "$wid" "$x" 120
    wait_until "[ \"\$(window_geometry $wid | cut -d' ' -f1)\" != \"${fx:-}\" ]" "the window moved"
    read -r fx fy _ _ <<<"$(window_geometry "$wid")"
    press_keys "$wid" Right Right Return
    send_keys Return
    wait_until popup_open "the list opened (window at $fx)"
    read -r px _ _ _ <<<"$(window_geometry "$(find_popup "$APP_PID" "$wid")")"
    shot=$(screenshot "list-at-$fx")
    # The State title cell begins right of the grid line (grey) before it, with its white edge.
    edge=""
    for ((sx = px - 8; sx <= px + 8; sx++)); do
        if [ "$(pixel_at "$shot" $((sx - 1)) $((fy + 45)))" = "#9F9F9F" ] &&
            [ "$(pixel_at "$shot" "$sx" $((fy + 45)))" = "#FFFFFF" ]; then
            edge=$sx
            break
        fi
    done
    [ -n "$edge" ] || fail "no cell edge found near the list's left edge $px (window at $fx)"
    if placeable "$edge"; then
        expect_eq "$px" "$edge" "the list's left edge on the cell's (window at $fx)"
        exact=$((exact + 1))
    else
        note "no whole logical position lands on device pixel $edge (window at $fx): nearest"
        expect_eq "$((edge - px))" 1 "the list one device pixel from the cell (window at $fx)"
    fi
    send_keys Escape
    wait_until "! popup_open" "the list closed on Esc"
    send_keys Escape Left Left
done
[ "$exact" -ge 3 ] || fail "only $exact of 5 positions were exact"

close_window "$wid"
wait_window_gone "$wid"
db_dump "$E2E_DB" "$E2E_WORK/after.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" "the stored table after the run"
pass "scale 1.5: the list's left edge on the cell's at five window positions"
