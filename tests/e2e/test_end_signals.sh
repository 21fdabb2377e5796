#!/usr/bin/env bash
# Requests to end: SIGTERM, SIGINT and SIGHUP (a session's logout) close the window as its close
# button does, with a posted edit, also while a message box or the pick list is open: the run's
# transaction rolled back, exit status 0, no journal left beside the database (a hot journal
# would lock out readers that cannot write), the table unchanged.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
start_display
use_sample_db "$2"
db_dump "$E2E_DB" "$E2E_WORK/before.sql"

cases=(
    "TERM|posted"
    "INT|message box"
    "HUP|pick list"
    "TERM|pick list"
    "HUP|message box"
)

# The pick list: an unmanaged, viewable top-level window of the program other than the form.
popup_open() {
    local w
    for w in $(xdotool search --all --pid "$APP_PID" --onlyvisible '' 2>/dev/null); do
        [ "$w" != "$wid" ] && ! window_managed "$w" && return 0
    done
    return 1
}

for case in "${cases[@]}"; do
    IFS='|' read -r signal open <<<"$case"
    note "SIG$signal, $open"
    start_custlist "$bin"
    wid=$(wait_window --pid "$APP_PID" Form1)
    activate_window "$wid"
    # Company of the first record, posted inside the run's transaction.
    press_keys "$wid" Right
    type_keys "Signalled"
    send_keys Return Down
    wait_until "db_is_locked '$E2E_DB'" "the posted edit to hold the write lock"
    case $open in
        "message box")
            # A customer number beyond any integer: the post is refused in a message box.
            send_keys Left
            type_keys "99999999999999999999"
            send_keys Return Down
            wait_dialog "$APP_PID" "$wid" >/dev/null || fail "no message box to be open"
            ;;
        "pick list")
            send_keys Right Return Return
            wait_until popup_open "the pick list to open"
            ;;
    esac
    kill -s "$signal" "$APP_PID"
    expect_exit "$APP_PID" 0
    [ ! -e "$E2E_DB-journal" ] || fail "SIG$signal, $open: a journal was left behind"
    db_dump "$E2E_DB" "$E2E_WORK/after.sql"
    expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" "the table after SIG$signal, $open"
done
pass "SIGTERM, SIGINT and SIGHUP close the window as its close button does"
