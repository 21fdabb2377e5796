#!/usr/bin/env bash
# Contention: another program holding the database's write lock while the user posts (the post
# fails within seconds with a message box, the window stays usable, and once the lock is gone
# the same post goes through), and two instances of the program on one database (the second
# cannot post while the first holds its transaction, neither hangs, both exit cleanly and the
# table is unchanged).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
start_display
use_sample_db "$2"
db_dump "$E2E_DB" "$E2E_WORK/before.sql"
# The engine waits up to 3 s for a lock (at start-up); a post inside the run's transaction,
# which already reads, is refused at once, since waiting could deadlock. The message box must
# come well within this bound.
post_bound=15

# The record rows of a window's grid, as a checksum of their picture.
grid_rows() {
    local shot
    shot=$(screenshot "rows-$1" "$1")
    convert "$shot" -crop "420x136+0+39" +repage -format '%#' info:
}
lockers() { db_write_lockers "$E2E_DB" | tr '\n' ' '; }

# A post refused for a lock: the message box comes, goes with Enter, and the window is back.
expect_refused_post() {
    local pid=$1 wid=$2 what=$3 box
    box=$(wait_dialog -t "$post_bound" "$pid" "$wid") || fail "$what: no message box"
    screenshot "refused-$what" >/dev/null
    app_running "$pid" || fail "$what: the program ended"
    press_keys "$box" Return
    wait_window_gone "$box"
    activate_window "$wid"
}

# ---- another program holds the write lock --------------------------------------------------
start_custlist "$bin"
app=$APP_PID
wid=$(wait_window --pid "$app" Form1)
activate_window "$wid"

mkfifo "$E2E_WORK/holder.in"
# shellcheck disable=SC2016  # expanded by the holder's shell
start_app --name holder sh -c 'exec sqlite3 -batch "$1" <"$2"' holder "$E2E_DB" "$E2E_WORK/holder.in"
holder=$APP_PID
APP_PID=$app
exec 7>"$E2E_WORK/holder.in"
echo 'BEGIN IMMEDIATE;' >&7
wait_until "[ \"\$(lockers)\" = '$holder ' ]" "the other program to hold the write lock"

# Company of the first record, typed, then Down to post it.
press_keys "$wid" Right
type_keys "Locked out; O'Brien"
send_keys Return Down
expect_refused_post "$app" "$wid" "lock held by sqlite3"
# The window takes keys again: what is typed shows.
before_key=$(grid_rows "$wid")
type_keys "!"
wait_until "[ \"\$(grid_rows $wid)\" != '$before_key' ]" "the window to show a key typed after the message"
expect_eq "$(lockers)" "$holder " "the write lock while the program's post is refused"

# The other program lets go; the same post now goes through and the program holds the lock.
echo 'ROLLBACK;' >&7
exec 7>&-
wait_exit "$holder"
send_keys Down
wait_until "[ \"\$(lockers)\" = '$app ' ]" "the post to go through once the lock is free"
[ -z "$(_e2e_managed_windows "$app" "$wid")" ] || fail "a message box after the post that should pass"
close_window "$wid"
expect_exit "$app" 0
db_dump "$E2E_DB" "$E2E_WORK/after-lock.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after-lock.sql" "the table after the locked run"

# ---- two instances on one database ----------------------------------------------------------
start_custlist "$bin"
first=$APP_PID
wid1=$(wait_window --pid "$first" Form1)
start_custlist "$bin"
second=$APP_PID
wid2=$(wait_window --pid "$second" Form1)
activate_window "$wid2"
second_view=$(grid_rows "$wid2")

# The first posts an edit: its transaction holds the write lock.
press_keys "$wid1" Right
type_keys "First instance"
send_keys Return Down
wait_until "[ \"\$(lockers)\" = '$first ' ]" "the first instance's post"
first_view=$(grid_rows "$wid1")

# The second cannot post meanwhile: a message, no hang; its edit is cancelled with Esc and it
# shows the rows it showed before.
press_keys "$wid2" Right
type_keys "Second instance"
send_keys Return Down
expect_refused_post "$second" "$wid2" "second instance"
send_keys Escape Escape Left
wait_until "[ \"\$(grid_rows $wid2)\" = '$second_view' ]" "the second instance's rows as they were"
activate_window "$wid1"
wait_until "[ \"\$(grid_rows $wid1)\" = '$first_view' ]" "the first instance's rows as they were"

# The first closes (its transaction rolled back); then the second's post goes through.
close_window "$wid1"
expect_exit "$first" 0
press_keys "$wid2" Right
type_keys "Second instance"
send_keys Return Down
wait_until "[ \"\$(lockers)\" = '$second ' ]" "the second instance's post once the first is gone"
[ -z "$(_e2e_managed_windows "$second" "$wid2")" ] || fail "a message box after the second's post"
close_window "$wid2"
expect_exit "$second" 0
[ -z "$(lockers)" ] || fail "the write lock is still held: $(lockers)"
db_dump "$E2E_DB" "$E2E_WORK/after-two.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after-two.sql" "the table after two instances"
pass "contention: a lock held elsewhere refuses the post with a message, two instances"
