#!/usr/bin/env bash
# The program from the Debian package, unpacked into a temporary root and started there with a
# clean environment (a display, a home, a runtime folder; nothing of the build tree): it finds
# its libraries and its sample, opens the window on a copy of the sample made in the user's data
# folder, never overwrites that copy, and speaks Japanese as the build's program does.
#   bash tests/package/test_installed.sh <folder of the .deb> <the build's custlist>
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
debs=("$1"/custlist_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "not one package in $1: ${debs[*]}"
built=$2
start_display

root=$E2E_WORK/root
dpkg-deb -x "${debs[0]}" "$root"
installed=$root/usr/bin/custlist
sample=$root/usr/share/custlist/dbdemos.sqlite
chmod -R a-w "$root"
on_cleanup chmod -R u+w "$root"
home=$E2E_WORK/home
copy=$home/.local/share/custlist/dbdemos.sqlite
mkdir -p "$home"

# start_clean NAME BINARY [VAR=VALUE...]: the program with nothing in its environment but these.
start_clean() {
    local name=$1 bin=$2
    shift 2
    start_app --name "$name" env -i DISPLAY="$DISPLAY" HOME="$home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" "$@" "$bin"
}

note "first run: the copy is made and the window's session is on it"
db_dump "$sample" "$E2E_WORK/sample.sql"
start_clean installed "$installed"
wid=$(wait_window --pid "$APP_PID" Form1)
[ -f "$copy" ] || fail "no copy of the sample at $copy"
db_dump "$copy" "$E2E_WORK/copy.sql"
expect_same_dump "$E2E_WORK/sample.sql" "$E2E_WORK/copy.sql" "the new copy"
activate_window "$wid"
# The State of the first record from the pick list (Enter: the editor, Enter: the list).
send_keys Right Right Return
send_keys Return Down Return
wait_until "[ \"\$(db_write_lockers '$copy')\" = $APP_PID ]" "the choice posted into the copy"
close_window "$wid"
expect_exit "$APP_PID" 0
db_dump "$copy" "$E2E_WORK/copy-after.sql"
expect_same_dump "$E2E_WORK/copy.sql" "$E2E_WORK/copy-after.sql" "the copy after the run"

note "second run: the user's changes to the copy stay"
db_exec "$copy" "update customer set Company = '利用者の会社' where CustNo = 3001"
start_clean installed "$installed"
wid=$(wait_window --pid "$APP_PID" Form1)
expect_eq "$(db_query "$copy" "select Company from customer where CustNo = 3001")" "利用者の会社" \
    "the user's change after a start"
close_window "$wid"
expect_exit "$APP_PID" 0

# start_up_box NAME BINARY [VAR=VALUE...]: start_clean, a screenshot of the message box that
# comes at start-up (in BOX_SHOT), then Enter on it and the window closed.
start_up_box() {
    start_clean "$@"
    local box wid
    box=$(wait_dialog "$APP_PID" 0) || fail "$1: no message box"
    BOX_SHOT=$(screenshot "$1-box" "$box")
    press_keys "$box" Return
    wid=$(wait_window --pid "$APP_PID" Form1)
    close_window "$wid"
    expect_exit "$APP_PID" 0
}

note "a copy that is not a database: the message box is the build's, in Japanese"
printf 'not a database\n%.0s' {1..300} >"$copy"
start_up_box installed "$installed"
installed_box=$BOX_SHOT
grep -q 'not a database' "$copy" || fail "the copy was overwritten"
# The build's program on the same file, through an alias file, in the same clean environment;
# its messages are Japanese (tests/platform/test_translations, test_db_errors).
write_aliases "$E2E_WORK/aliases.ini" "DBDEMOS=$copy"
start_up_box built "$built" DATABASE_ALIASES="$E2E_WORK/aliases.ini"
differing=$(compare -metric AE "$installed_box" "$BOX_SHOT" null: 2>&1 || true)
expect_eq "$differing" 0 "pixels that differ between the two message boxes"
pass "the unpacked package: libraries, sample copy, Japanese messages"
