#!/usr/bin/env bash
# The open State list and what the user does next, with real X input: after a cancel the keys are
# the editor's (typing, Alt+Down, Enter); a click outside the list closes it and still does its
# job at once (another program's window is activated, another cell becomes current, the close
# button closes), a click on the window's own title bar closes it too; Alt+F4 cancels the list
# and closes the window. A click on the panel above the grid leaves the keys with the grid. The cancel comes first: the
# clicked record never gets the choice. Letters typed into CustNo are dropped without a word.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
start_display
use_sample_db "$2"
db_dump "$E2E_DB" "$E2E_WORK/before.sql"

# Client coordinates in the window's layout (as in test_picklist.sh).
state_x=285
company_x=120
row_y() { echo $((22 + 17 + 8 + 17 * ($1 - 1))); }
# The picture of a cell (x from, width) on record N, as a checksum.
cell() {
    local shot
    shot=$(screenshot "cell-$4" "$wid")
    convert "$shot" -crop "${2}x12+$1+$(($(row_y "$3") - 6))" +repage -format '%#' info:
}
state_cell() { cell 236 100 "$1" "$2"; }
indicator() { cell 2 9 "$1" "$2"; }
popup_open() { [ -n "$(find_popup "$APP_PID" "$wid")" ]; }
open_list() {
    send_keys F2 alt+Down
    wait_until popup_open "the list opened ($1)"
}

app_pid=$APP_PID
start_app --name probe "$E2E_PROBE_WINDOW" --caption Other --size 200x100
probe_pid=$APP_PID
probe_log=$APP_LOG
other=$(wait_window --pid "$probe_pid" Other)
xdotool windowmove "$other" 40 40                # clear of the form, which opens centred
wait_until "[ \"\$(window_geometry '$other' | cut -d' ' -f1)\" -lt 400 ]" "the other window moved aside"

start_custlist "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
activate_window "$wid"

# ---- Letters typed on CustNo reach nothing, and no message box comes.
ind2=$(indicator 2 before-letters)
send_keys a b c Down                   # letters taken would make the post refuse the move
wait_until "[ \"\$(indicator 2 after-letters)\" != '$ind2' ]" "moved on after letters on CustNo"
expect_eq "$(find_windows --pid "$APP_PID" | wc -l)" 1 "windows after letters on CustNo"
send_keys Up

# ---- A click on the panel above the grid, which takes no focus, leaves the keys with the grid.
ind2=$(indicator 2 before-panel)
click_at "$wid" 200 10
send_keys Down
wait_until "[ \"\$(indicator 2 after-panel)\" != '$ind2' ]" "Down after a click on the panel moved on"
send_keys Up

# ---- After Esc on the list the editor has the keys: typing, Alt+Down, Enter.
state1=$(state_cell 1 start)
send_keys Right Right
open_list "first"
send_keys Escape
wait_until "! popup_open" "the list closed on Esc"
send_keys ctrl+a
type_keys "Ontario"
send_keys alt+Down
wait_until popup_open "Alt+Down opened the list again after Esc"
send_keys Escape
wait_until "! popup_open" "the list closed on Esc again"
send_keys Return                       # opens the list and stores the typed text
wait_until popup_open "Enter opened the list"
send_keys Escape
wait_until "! popup_open" "the list closed"
send_keys Down                         # posts the record
wait_until "db_is_locked '$E2E_DB'" "the typed text was posted inside the transaction"
send_keys Up
wait_until "[ \"\$(state_cell 1 typed)\" != '$state1' ]" "the typed text shows in the cell"

# ---- A click on another program's window: it is active at once and got the click.
state1=$(state_cell 1 before-other)
open_list "for another window"
send_keys Down Down
click_at "$other" 150 80
wait_until "! popup_open" "the list closed when another window was clicked"
wait_until "[ \"\$(active_window)\" = '$other' ]" "the other window active after one click"
wait_until "log_has 'press=150,80' '$probe_log'" "the click reached the other window"
activate_window "$wid"
send_keys Escape
expect_eq "$(state_cell 1 after-other)" "$state1" "record 1's State after the cancel"

# ---- A click on another cell: the current cell moves there at once, the choice is not written.
open_list "for another cell"
send_keys Down Down
ind3=$(indicator 3 before-cell)
click_at "$wid" "$company_x" "$(row_y 3)"
wait_until "! popup_open" "the list closed when another cell was clicked"
wait_until "[ \"\$(indicator 3 after-cell)\" != '$ind3' ]" "record 3 current after one click"
send_keys Up Up Right                  # back on record 1's State, drawn as before the list
expect_eq "$(state_cell 1 after-cell)" "$state1" "record 1's State after the click elsewhere"

# ---- A click on the window's own title bar cancels the list, as a click on another window
# does; the window stays the active one, and the record keeps its State.
open_list "for the title bar"
read -r _ _ w _ <<<"$(window_geometry "$wid")"
read -r _ _ top _ <<<"$(frame_extents "$wid")"
click_at "$wid" $((w / 2)) $((-top / 2))
wait_until "! popup_open" "the list closed on a click on the title bar"
expect_eq "$(active_window)" "$wid" "the active window after the click on the title bar"
send_keys Escape
expect_eq "$(state_cell 1 after-title-bar)" "$state1" "record 1's State after the title bar"

# ---- The window's close button, with the list open, closes the window at once.
open_list "for the close button"
read -r _ _ w _ <<<"$(window_geometry "$wid")"
read -r _ right top _ <<<"$(frame_extents "$wid")"
click_at "$wid" $((w + right - 12)) $((-top / 2))
wait_window_gone "$wid"
expect_exit "$APP_PID" 0
db_dump "$E2E_DB" "$E2E_WORK/after.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" "the stored table after the run"

# ---- Alt+F4 with the list open cancels it and closes the window.
start_custlist "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
activate_window "$wid"
send_keys Right Right
open_list "for Alt+F4"
send_keys alt+F4
wait_window_gone "$wid"
expect_exit "$APP_PID" 0
db_dump "$E2E_DB" "$E2E_WORK/after2.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after2.sql" "the stored table after Alt+F4"
pass "after a cancel the keys are the editor's; clicks outside the list do their job at once"
