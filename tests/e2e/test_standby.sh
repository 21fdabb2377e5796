#!/usr/bin/env bash
# The window on a server alias that names a primary and its streaming standby (Host=a,b). The
# primary dies mid-run and the standby is promoted: the next edit connects to the new primary
# and says that the run's earlier changes were undone; the window goes on there, an edit posted
# inside the new run, rolled back at close. Neither server's table keeps a change.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
start_pg_cluster
pg_load_sample customers
standby=$(PG_CLUSTER_OWNER=$$ bash "$_E2E_PG_CLUSTER" standby "$E2E_PG") || fail "the standby did not start"
on_cleanup bash "$_E2E_PG_CLUSTER" stop "$standby"
start_display
port() { bash "$_E2E_PG_CLUSTER" port "$1"; }
use_server_alias Host="$E2E_PG,$standby" Port="$(port "$E2E_PG"),$(port "$standby")"
on() { bash "$_E2E_PG_CLUSTER" psql "$1" "$2" "$3" || fail "query on $1 failed: $3"; }
table() { on "$1" customers "select * from customer order by custno"; }
writers() {
    on "$1" postgres "select count(*) from pg_stat_activity
                      where application_name = 'custlist' and backend_xid is not null"
}
table "$E2E_PG" >"$E2E_WORK/before.txt"
table "$standby" >"$E2E_WORK/standby-before.txt"
cmp -s "$E2E_WORK/before.txt" "$E2E_WORK/standby-before.txt" || fail "the standby's table is not the primary's"
expect_same_table() {
    table "$1" >"$E2E_WORK/after.txt"
    cmp -s "$E2E_WORK/before.txt" "$E2E_WORK/after.txt" ||
        fail "$2: the table changed: $(diff "$E2E_WORK/before.txt" "$E2E_WORK/after.txt" | head -5)"
}

start_custlist "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
activate_window "$wid"
press_keys "$wid" Right
type_keys "Before the failover"
send_keys Return Down
wait_until "[ \"\$(writers "$E2E_PG")\" = 1 ]" "the post on the primary"

bash "$_E2E_PG_CLUSTER" kill "$E2E_PG" || fail "the primary did not stop"
bash "$_E2E_PG_CLUSTER" promote "$standby" || fail "the standby was not promoted"
# The next edit connects to the new primary, reads the records again and says so.
type_keys "X"
box=$(wait_dialog -t 20 "$APP_PID" "$wid") || fail "no message after the failover"
screenshot failover >/dev/null
app_running "$APP_PID" || fail "the program ended at the failover"
press_keys "$box" Return
wait_window_gone "$box"
# The window goes on, on the new primary: a post inside the new run.
activate_window "$wid"
type_keys "After the failover"
send_keys Return Down
wait_until "[ \"\$(writers "$standby")\" = 1 ]" "the post on the new primary"
expect_same_table "$standby" "the new primary while the run is open"
close_window "$wid"
expect_exit "$APP_PID" 0
expect_same_table "$standby" "the new primary after close"
bash "$_E2E_PG_CLUSTER" restart "$E2E_PG" || fail "the old primary did not start again"
expect_same_table "$E2E_PG" "the old primary"
pass "standby: the primary killed mid-run, the standby promoted, the window went on"
