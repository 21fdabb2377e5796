#!/usr/bin/env bash
# Dead keys on a German layout, through Qt's compose table as a user there has it: dead_acute
# then e on a browsing Company cell gives é, as in the editor.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/input_method.sh"
bin=$1
start_display
command -v setxkbmap >/dev/null || skip "setxkbmap is not installed (tools/setup installs it)"
setxkbmap -display "$DISPLAY" -layout de || fail "cannot set the German layout"
unset QT_IM_MODULE   # Qt's compose table
use_sample_db "$2"
db_dump "$E2E_DB" "$E2E_WORK/before.sql"
start_custlist "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
activate_window "$wid"
remember_reference_cell

press_keys "$wid" Right dead_acute e
send_keys Return Down
type_keys "é"                       # the reference: é on a key of its own
send_keys Return Down
wait_until "same_as_reference 1 dead-key" "dead_acute, e on a browsing cell shows é"
# In the editor the same keys give the same.
send_keys F2 BackSpace dead_acute e Return Down
wait_until "same_as_reference 3 editor" "dead_acute, e in the editor shows é"

close_window "$wid"
wait_window_gone "$wid"
db_dump "$E2E_DB" "$E2E_WORK/after.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" "the stored table after the run"
pass "German layout: dead_acute, e gives é on a browsing cell and in the editor"
