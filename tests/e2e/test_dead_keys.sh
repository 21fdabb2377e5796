#!/usr/bin/env bash
# Dead keys on a German layout, as users there have them: dead_acute then e on a browsing
# Company cell gives é, as in the editor; through Qt's own compose table (no input method) and
# through ibus (its German keyboard engine composes the dead keys and commits é to the grid,
# which an input-method-blind grid never hears: it then gets a plain e). The keys are real keys
# of the German layout (no remapped scratch keys). Record 2 holds é in the database: record 1
# must look like it.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/input_method.sh"
bin=$1
start_display
command -v setxkbmap >/dev/null || skip "setxkbmap is not installed (tools/setup installs it)"
setxkbmap -display "$DISPLAY" -layout de || fail "cannot set the German layout"
wait_until "xmodmap -pke | grep -q '^keycode  21 = dead_acute '" "the German layout on the display"
use_sample_db "$2"
db_exec "$E2E_DB" "update customer set Company = 'é' where CustNo = 3002"
db_dump "$E2E_DB" "$E2E_WORK/before.sql"

# dead_key_run HOW: start the program (by the command HOW), dead_acute, e on record 1's
# browsing Company cell and in record 3's editor; close, the table unchanged.
dead_key_run() {
    "$@"
    wid=$(wait_window --pid "$APP_PID" Form1)
    activate_window "$wid"
    [ "$1" != start_custlist_with_input_method ] || wait_input_context
    local plain1 current1 plain3 current3
    plain1=$(company_cell 1 plain)
    plain3=$(company_cell 3 plain)
    send_keys Right
    wait_until "[ \"\$(company_cell 1 current)\" != '$plain1' ]" "the Company cell became the current one"
    current1=$(company_cell 1 current)
    send_keys dead_acute e
    wait_until "[ \"\$(company_cell 1 typed)\" != '$current1' ]" "dead_acute, e opened the editor"
    send_keys Return Down Down
    wait_until "[ \"\$(company_cell 1 dead-key)\" = \"\$(company_cell 2 reference)\" ]" \
        "dead_acute, e on a browsing cell shows é"
    # In the editor (F2 selects the text) the same keys give the same.
    wait_until "[ \"\$(company_cell 3 current)\" != '$plain3' ]" "record 3 became the current one"
    current3=$(company_cell 3 current)
    send_keys F2
    wait_until "[ \"\$(company_cell 3 editing)\" != '$current3' ]" "F2 opened the editor"
    send_keys BackSpace dead_acute e Return Down
    wait_until "[ \"\$(company_cell 3 editor)\" = \"\$(company_cell 2 reference)\" ]" \
        "dead_acute, e in the editor shows é"
    close_window "$wid"
    wait_window_gone "$wid"
    db_dump "$E2E_DB" "$E2E_WORK/after.sql"
    expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" "the stored table after the run"
}

unset QT_IM_MODULE
note "Qt's compose table"
dead_key_run start_custlist "$bin"
note "ibus with its German keyboard engine"
start_input_method xkb:de::deu
dead_key_run start_custlist_with_input_method "$bin"
pass "German layout: dead_acute, e gives é on a browsing cell and in the editor (compose table, ibus)"
