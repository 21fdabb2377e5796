#!/usr/bin/env bash
# The window on a database server alias (a PostgreSQL cluster of the test's own): a typed edit
# and a pick-list choice posted inside the run's transaction and rolled back at close; two
# instances on one record (the second's post waits for the lock timeout, says another user is
# editing, keeps the edit and posts it once the first has closed); a kill mid-edit; the
# connection cut during a run; a silent server; bad server aliases. The server's table is unchanged after each.
# ctest-timeout: 400
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
start_pg_cluster
pg_load_sample customers
start_display
use_server_alias
table() { pg_query customers "select * from customer order by custno"; }
table >"$E2E_WORK/before.txt"
expect_same_table() {
    table >"$E2E_WORK/after.txt"
    cmp -s "$E2E_WORK/before.txt" "$E2E_WORK/after.txt" ||
        fail "$1: the server's table changed: $(diff "$E2E_WORK/before.txt" "$E2E_WORK/after.txt" | head -5)"
}
stored() { pg_query customers "select $1 from customer where custno = 3001"; }
popup_open() {
    local w
    for w in $(xdotool search --all --pid "$APP_PID" --onlyvisible '' 2>/dev/null); do
        [ "$w" = "$wid" ] || window_managed "$w" || return 0
    done
    return 1
}
# A refused post or a failed start-up: the message box comes, goes with Enter, the window stays.
expect_message() {
    local pid=$1 wid=$2 what=$3 box
    box=$(wait_dialog -t 20 "$pid" "$wid") || fail "$what: no message box"
    screenshot "message-$what" >/dev/null
    app_running "$pid" || fail "$what: the program ended"
    press_keys "$box" Return
    wait_window_gone "$box"
}

# ---- a run: a typed edit and a pick-list choice, rolled back at close ------------------------
company=$(stored company)
state=$(stored state)
start_custlist "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
activate_window "$wid"
press_keys "$wid" Right
type_keys "Edited on the server"
send_keys Return Down Up Right Return
send_keys Return
wait_until popup_open "the pick list opened on the server's State"
send_keys Down Return
wait_until "! popup_open" "the pick list closed after the choice"
send_keys Down
wait_until "[ \"\$(pg_writers)\" = 1 ]" "the posts inside the run's transaction"
expect_eq "$(stored company)|$(stored state)" "$company|$state" \
  "the stored record while the run's transaction is open"
screenshot edited "$wid" >/dev/null
close_window "$wid"
expect_exit "$APP_PID" 0
expect_same_table "after a run"
wait_until "[ \"\$(pg_sessions)\" = 0 ]" "the run's connection to end"

# ---- two instances on one record -------------------------------------------------------------
start_custlist "$bin"
first=$APP_PID
wid1=$(wait_window --pid "$first" Form1)
start_custlist "$bin"
second=$APP_PID
wid2=$(wait_window --pid "$second" Form1)
press_keys "$wid1" Right
type_keys "First instance"
send_keys Return Down
wait_until "[ \"\$(pg_writers)\" = 1 ]" "the first instance's post"
# The second posts the same record: it waits for the lock timeout in the wait box, which goes
# by itself, then hears of the other user.
press_keys "$wid2" Right
type_keys "Second instance"
send_keys Return Down
wait_box=$(wait_window --pid "$second" "データベースサーバー") || fail "no wait box during the lock wait"
screenshot lock-wait >/dev/null
wait_window_gone -t 10 "$wait_box"
expect_message "$second" "$wid2" "record held by the first instance"
pg_row_locked customer custno 3001 || fail "the first instance's post is no longer held"
# The first closes (rolled back); the second's kept edit now posts.
close_window "$wid1"
expect_exit "$first" 0
poll_until -t 5 "! pg_row_locked customer custno 3001" || fail "the record is held after the first closed"
activate_window "$wid2"
send_keys Down
wait_until "pg_row_locked customer custno 3001" "the second instance's kept edit posted once the first closed"
[ -z "$(_e2e_managed_windows "$second" "$wid2")" ] || fail "a message box after the second's post"
close_window "$wid2"
expect_exit "$second" 0
expect_same_table "after two instances"

# ---- a kill mid-edit: the server rolls back --------------------------------------------------
start_custlist "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
press_keys "$wid" Right
type_keys "Killed"
send_keys Return Down
wait_until "[ \"\$(pg_writers)\" = 1 ]" "the post before the kill"
press_keys "$wid" Right
type_keys "Unposted"
kill_app "$APP_PID"
wait_until "[ \"\$(pg_sessions)\" = 0 ]" "the server to see the connection go"
expect_same_table "after a kill"

# ---- the connection cut during a run ---------------------------------------------------------
start_custlist "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
press_keys "$wid" Right
type_keys "Before the cut"
send_keys Return Down
wait_until "[ \"\$(pg_writers)\" = 1 ]" "the post before the cut"
expect_eq "$(pg_query postgres "select count(pg_terminate_backend(pid)) from pg_stat_activity
                                where application_name = 'custlist'")" 1 "connections cut"
# The first key of the next edit reads its record again, and meets the cut.
press_keys "$wid" Right
type_keys "X"
expect_message "$APP_PID" "$wid" "connection cut"
close_window "$wid"
expect_exit "$APP_PID" 0
expect_same_table "after the connection was cut"

# ---- a silent server: the window paints through the wait box, the alias's time-out gives the
# connection up, and closing while the server says nothing does not wait ------------------------
# The program's backend once a post has been answered: its transaction has written and is idle.
posted_backend() {
    pg_query postgres "select pid from pg_stat_activity where application_name = 'custlist'
                       and backend_xid is not null and state = 'idle in transaction'"
}
# continue_backend PID START: let a stopped backend go on, unless its number is another's now.
continue_backend() { [ "$(_e2e_start_time "$1")" != "$2" ] || kill -CONT "$1"; }
# silence_after_a_post TEXT: the window started, TEXT posted over a Company and answered, then
# the program's backend stopped (wid and backend set; runs in the test's own shell).
silence_after_a_post() {
    start_custlist "$bin"
    wid=$(wait_window --pid "$APP_PID" Form1)
    press_keys "$wid" Right
    type_keys "$1"
    send_keys Return Down
    wait_until "[ -n \"\$(posted_backend)\" ]" "the post of '$1'"
    backend=$(posted_backend)
    on_cleanup continue_backend "$backend" "$(_e2e_start_time "$backend")"
    kill -STOP "$backend"
}
# The wait box shows from half a second into the wait until the time-out: long enough to be seen
# on a loaded machine.
use_server_alias Timeout=8
silence_after_a_post "Before the silence"
press_keys "$wid" Right
type_keys "X"
wait_box=$(wait_window --pid "$APP_PID" "データベースサーバー") || fail "no wait box for the silent server"
screenshot silent-server >/dev/null
wait_window_gone "$wait_box"
expect_message "$APP_PID" "$wid" "silent server gave up"
close_window "$wid"
expect_exit "$APP_PID" 0
kill -CONT "$backend"
wait_until "[ \"\$(pg_sessions)\" = 0 ]" "the silent server's backend to see the connection gone"
expect_same_table "after the silent server"
# Closing gives the silent server a moment for the rollback, far less than the time-out.
use_server_alias Timeout=60
silence_after_a_post "Closed while silent"
close_window "$wid"
expect_exit -t 10 "$APP_PID" 0
kill -CONT "$backend"
wait_until "[ \"\$(pg_sessions)\" = 0 ]" "the closed window's backend to see the connection gone"
expect_same_table "after closing while the server was silent"
use_server_alias

# ---- bad server aliases: a message, the window closes, exit 0 --------------------------------
pg_query postgres "create database empty" >/dev/null
bad_alias() {
    local what=$1
    shift
    use_server_alias "$@"
    start_custlist "$bin"
    local box
    box=$(wait_window --pid "$APP_PID" custlist) || fail "$what: no message box"
    screenshot "bad-$what" >/dev/null
    press_keys "$box" Return
    wait_window_gone "$box"
    wid=$(wait_window --pid "$APP_PID" Form1)
    close_window "$wid"
    expect_exit "$APP_PID" 0
}
bad_alias "server-not-running" Host="$E2E_PG/gone"
bad_alias "wrong-port" Host=127.0.0.1 Port=1
bad_alias "database-missing" Database=nosuch
bad_alias "table-missing" Database=empty
PGPASSWORD=wrong bad_alias "password-refused" User=custlist_pw
bad_alias "password-in-alias" Password=pw-secret
expect_same_table "after the bad aliases, login"

# ---- the login dialog: the server wants a password that nothing gives ------------------------
use_server_alias User=custlist_pw
start_custlist "$bin"
login=$(wait_window --pid "$APP_PID" "データベース ログイン")
screenshot login >/dev/null
press_keys "$login" Escape
box=$(wait_window --pid "$APP_PID" custlist) || fail "no message box after the login was cancelled"
press_keys "$box" Return
wait_window_gone "$box"
wid=$(wait_window --pid "$APP_PID" Form1)
close_window "$wid"
expect_exit "$APP_PID" 0
start_custlist "$bin"
login=$(wait_window --pid "$APP_PID" "データベース ログイン")
type_text "$login" "pw-secret"
send_keys Return
wid=$(wait_window --pid "$APP_PID" Form1)
[ -z "$(_e2e_managed_windows "$APP_PID" "$wid")" ] || fail "a message box after the login"
close_window "$wid"
expect_exit "$APP_PID" 0
grep -q pw-secret "$E2E_WORK/aliases.ini" && fail "the password reached the alias file"
pass "server: run, two instances, kill, cut connection, silent server, bad aliases, login"
