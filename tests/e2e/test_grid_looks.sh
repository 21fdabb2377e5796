#!/usr/bin/env bash
# The grid under the mouse and the eye, at scale factors 1 and 2: dragging the divider between
# two column titles widens the column on its left and moves the others along unchanged; opening
# the editor leaves the cell's text on the very same pixels (Japanese glyphs whole).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
start_display
use_sample_db "$2"
db_dump "$E2E_DB" "$E2E_WORK/before.sql"

start_app --name probe "$E2E_PROBE_WINDOW" --caption Other --size 200x100
other=$(wait_window --pid "$APP_PID" Other)
xdotool windowmove "$other" 20 20
wait_until "[ \"\$(window_geometry '$other' | cut -d' ' -f1)\" -lt 100 ]" "the other window moved aside"

# A crop of the form's client area (x y w h in layout pixels, times the scale) as a checksum.
crop() {
    local shot s=$scale
    shot=$(screenshot "$1-x$s" "$wid")
    convert "$shot" -crop "$(($4 * s))x$(($5 * s))+$(($2 * s))+$(($3 * s))" +repage -format '%#' info:
}
# Layout pixels: the grid at y 22, the title row 17 high with its line, records 17 apart; the
# CustNo column from x 12 to 87, Company from 89 to 228, State from 230 to 339, City from
# 341, the dividers between them at 229 and 340.
row_top() { echo $((22 + 17 + 17 * ($1 - 1))); }

for scale in 1 2; do
    export QT_SCALE_FACTOR=$scale
    start_custlist "$bin"
    app_pid=$APP_PID
    wid=$(wait_window --pid "$app_pid" Form1)
    activate_window "$wid"

    # ---- The editor over record 1's Company and CustNo (right-aligned) cells shows the
    # cell's pixels.
    for col in Company CustNo; do
        if [ $col = Company ]; then x=90 keys="Right"; else x=13 keys="Home"; fi
        send_keys $keys Down            # record 1 drawn as any cell
        # The cell's last row and column are left out: at scale 2 the grid lines below and
        # right of the cell reach into them, where the editor covers them.
        cell_before=$(crop "$col-cell" $x "$(row_top 1)" 73 15)
        send_keys Up F2 End             # the editor, its caret at the end of the text
        activate_window "$other"        # the editor loses the focus, and with it its caret
        wait_until "[ \"\$(crop $col-editor $x $(row_top 1) 73 15)\" = '$cell_before' ]" \
            "the $col editor showing the cell's pixels at scale $scale"
        activate_window "$wid"
        send_keys Escape Home
    done

    # ---- Dragging the Company/State divider 30 pixels to the right.
    state=$(crop state-before 231 "$(row_top 2)" 100 16)
    city=$(crop city-before 342 "$(row_top 2)" 28 16)
    move_mouse "$wid" $((229 * scale)) $((30 * scale))
    drag "$wid" $((229 * scale)) $((30 * scale)) $((259 * scale)) $((32 * scale))
    wait_until "[ \"\$(crop state-after 261 $(row_top 2) 100 16)\" = '$state' ]" \
        "the State column moved 30 pixels to the right at scale $scale"
    expect_eq "$(crop city-after 372 "$(row_top 2)" 28 16)" "$city" "the City column moved with it"

    close_window "$wid"
    wait_window_gone "$wid"
    expect_exit "$app_pid" 0
done
db_dump "$E2E_DB" "$E2E_WORK/after.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" "the stored table after the runs"
pass "a dragged divider sizes its column; the editor's text stands on the cell's pixels, x1 and x2"
