#!/usr/bin/env bash
# A full disk: the engine rolls the run's whole transaction back when the journal cannot grow.
# The program begins it again at once: the message box comes, the grid shows what the table
# holds, a post once there is room stays inside the new transaction (nothing is committed), and
# the table is unchanged after the window closes. Needs a small tmpfs of its own (root).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
mnt=$E2E_WORK/full
mkdir -p "$mnt"
mount -t tmpfs -o size=256k tmpfs "$mnt" 2>"$E2E_WORK/mount.err" ||
    skip "cannot mount a tmpfs to fill (needs root): $(cat "$E2E_WORK/mount.err")"
on_cleanup umount -l "$mnt"
start_display
cp "$2" "$mnt/db.sqlite"
use_aliases "DBDEMOS=$mnt/db.sqlite"
E2E_DB=$mnt/db.sqlite
db_dump "$E2E_DB" "$E2E_WORK/before.sql"
stored_3002=$(db_query "$E2E_DB" "select Company from customer where CustNo = 3002")
# Room for the journal of one page, not of two.
dd if=/dev/zero of="$mnt/filler" bs=4096 2>/dev/null || true
truncate -s -8192 "$mnt/filler"

grid_rows() {
    local shot
    shot=$(screenshot "rows-$1" "$2")
    convert "$shot" -crop "420x136+0+39" +repage -format '%#' info:
}

start_custlist "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
activate_window "$wid"
press_keys "$wid" Right
wait_until "[ -n \"\$(grid_rows start $wid)\" ]" "the first screen"
first_screen=$(grid_rows start "$wid")

# Company of 3001, posted: the journal takes the room there is.
type_keys "One"
send_keys Return Down
wait_until "db_is_locked '$E2E_DB'" "the first post to hold the write lock"
# Company of the last record: the journal cannot grow, the engine ends the transaction.
send_keys ctrl+End
type_keys "Two"
send_keys Return Up
box=$(wait_dialog "$APP_PID" "$wid") || fail "no message box for the full disk"
screenshot disk-full >/dev/null
press_keys "$box" Return
wait_window_gone "$box"
activate_window "$wid"
send_keys Escape Escape ctrl+Home
# The grid was read again: 3001 shows its stored Company, as at the start.
wait_until "[ \"\$(grid_rows reread $wid)\" = '$first_screen' ]" \
    "the grid to show the table as stored after the engine ended the transaction"

# Room again: a post goes into the transaction begun anew, never straight into the file.
rm -f "$mnt/filler"
send_keys Down
type_keys "Three"
send_keys Return Down
wait_until "db_is_locked '$E2E_DB'" "the post after the full disk to hold the write lock"
expect_eq "$(db_query "$E2E_DB" "select Company from customer where CustNo = 3002")" \
    "$stored_3002" "3002 as stored while the run is open"
[ -z "$(_e2e_managed_windows "$APP_PID" "$wid")" ] || fail "a message box after the post with room"

close_window "$wid"
expect_exit "$APP_PID" 0
db_dump "$E2E_DB" "$E2E_WORK/after.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" "the stored table after the run"
[ ! -e "$E2E_DB-journal" ] || fail "a journal was left behind"
pass "disk full: the transaction begun again, nothing committed"
