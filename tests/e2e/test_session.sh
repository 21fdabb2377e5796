#!/usr/bin/env bash
# The window and its database session: layout, a typed edit posted inside the run's transaction,
# everything rolled back on close; an undefined alias shows its error and the window still closes.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
start_display

# ---- a normal run ----
use_sample_db "$2"
db_dump "$E2E_DB" "$E2E_WORK/before.sql"
first=$(db_query "$E2E_DB" "select Company from customer order by CustNo limit 1")
start_custlist "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
expect_eq "$(window_title "$wid")" "Form1" "caption"
expect_eq "$(window_size "$wid")" 420x205 "client size"
expect_eq "$(window_border_icons "$wid")" close "border icons"
screenshot window "$wid" >/dev/null

# The grid has the focus on the first record: edit its Company and move on, which posts it.
activate_window "$wid"
press_keys "$wid" Right
type_keys "Edited in the e2e run"
send_keys Return Down
wait_until "db_is_locked '$E2E_DB'" "the posted edit holds the database's write lock"
# Another connection still reads the stored value: the post is inside the open transaction.
expect_eq "$(db_query "$E2E_DB" "select Company from customer order by CustNo limit 1")" \
  "$first" "the stored value while the run's transaction is open"
screenshot edited "$wid" >/dev/null

close_window "$wid"
expect_exit "$APP_PID" 0
db_dump "$E2E_DB" "$E2E_WORK/after.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" "the stored table after the run"
poll_until -t 5 "! db_is_locked '$E2E_DB'" || fail "the database is still locked after the run"

# ---- an undefined alias ----
use_aliases OTHER="$E2E_DB"
start_custlist "$bin"
# The error of start-up comes first, in the application's message box; then the window opens
# with what start-up managed.
box=$(wait_window --pid "$APP_PID" custlist)
screenshot alias-error >/dev/null
press_keys "$box" Return
wait_window_gone "$box"
wid=$(wait_window --pid "$APP_PID" Form1)
close_window "$wid"
expect_exit "$APP_PID" 0
pass "session: layout, transaction, rollback, undefined alias"
