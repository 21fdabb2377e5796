#!/usr/bin/env bash
# The State pick list in the running window: opened with Enter, Alt+Down and the drop-down
# button; a choice by keys or by a click shows in the cell; Esc and a click on another window
# cancel; after closing, the stored table is unchanged.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
start_display
use_sample_db "$2"
db_dump "$E2E_DB" "$E2E_WORK/before.sql"

# Client coordinates in the window's layout: the grid starts at y 22 under the panel; the title
# row and each record row are one line of the grid's font high.
state_x=285      # inside the State column (indicator, CustNo, Company 140, State 110)
button_x=333     # the editor's drop-down button at the State cell's right edge
row_y() { echo $((22 + 17 + 8 + 17 * ($1 - 1))); }   # the middle of record row N

# The picture of record N's State cell, as a checksum.
state_cell() {
    local shot
    shot=$(screenshot "cell-$2" "$wid")
    convert "$shot" -crop "100x12+236+$(($(row_y "$1") - 6))" +repage -format '%#' info:
}
popup_open() { [ -n "$(find_popup "$APP_PID" "$wid")" ]; }

start_custlist "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
activate_window "$wid"
stored_state=$(db_query "$E2E_DB" "select State from customer where CustNo = 3001")
cell1_before=$(state_cell 1 before)

# ---- Enter on the State cell opens the editor, Enter again opens the list; Down, Enter chooses.
press_keys "$wid" Right Right Return
send_keys Return
wait_until popup_open "the list opened with Enter"
screenshot list-open >/dev/null
send_keys Down Return
wait_until "! popup_open" "the list closed after the choice"
wait_until "[ \"\$(state_cell 1 chosen)\" != '$cell1_before' ]" "the choice shows in the cell"
wait_until "db_is_locked '$E2E_DB'" "the choice was posted inside the transaction"
expect_eq "$(db_query "$E2E_DB" "select State from customer where CustNo = 3001")" \
  "$stored_state" "the stored value while the run is open"
cell1_chosen=$(state_cell 1 chosen-again)

# ---- Alt+Down in the editor opens it; Esc cancels and changes nothing.
send_keys F2 alt+Down
wait_until popup_open "the list opened with Alt+Down"
send_keys Down Down Escape
wait_until "! popup_open" "the list closed on Esc"
send_keys Escape
expect_eq "$(state_cell 1 after-esc)" "$cell1_chosen" "the cell after Esc"

# ---- The drop-down button on record 2 opens it; a click on an entry chooses it.
send_keys Down F2
cell2_before=$(state_cell 2 before)
click_at "$wid" "$button_x" "$(row_y 2)"
wait_until popup_open "the list opened with the button"
popup=$(find_popup "$APP_PID" "$wid")
read -r px py pw ph <<<"$(window_geometry "$popup")"
read -r fx fy fw fh <<<"$(window_geometry "$wid")"
# The third entry of the list (entries are one entry height apart, the list five entries high).
entry_h=$(( (ph - 4) / 5 ))
click_at "$wid" $((px - fx + 20)) $((py - fy + 2 + entry_h * 2 + entry_h / 2))
wait_until "! popup_open" "the list closed after a click on an entry"
wait_until "[ \"\$(state_cell 2 clicked)\" != '$cell2_before' ]" "the clicked entry shows in the cell"

# ---- A click on another window cancels.
app_pid=$APP_PID
start_app --name probe "$E2E_PROBE_WINDOW" --caption Other --size 200x100
probe_pid=$APP_PID
APP_PID=$app_pid
other=$(wait_window --pid "$probe_pid" Other)
activate_window "$wid"
cell2_chosen=$(state_cell 2 chosen)
send_keys F2 alt+Down
wait_until popup_open "the list opened again"
send_keys Down Down
click_at "$other" 50 50
wait_until "! popup_open" "the list closed when another window was clicked"
activate_window "$wid"
send_keys Escape     # the editor stayed open over the unchanged value
expect_eq "$(state_cell 2 after-other-window)" "$cell2_chosen" "the cell after the cancel"

close_window "$wid"
wait_window_gone "$wid"
db_dump "$E2E_DB" "$E2E_WORK/after.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" "the stored table after the run"
pass "pick list: Enter, Alt+Down, button; keys and click choose; Esc and another window cancel"
