#!/usr/bin/env bash
# The harness proves itself on its own Qt window (E2E_PROBE_WINDOW): display, windows, typing
# (Japanese included), clicks, wheel, a message box, closing through the window manager, exit
# statuses, screenshots, the database helpers, a display range (E2E_DISPLAYS), and failure
# reporting with cleanup.
#   bash tests/e2e/test_harness.sh <custlist binary> <sample database>   (both unused here)
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

probe=${E2E_PROBE_WINDOW:-}
[ -x "$probe" ] || fail "E2E_PROBE_WINDOW must name the built e2e_probe_window (got '$probe')"

start_display
expect_eq "$(xdotool getdisplaygeometry)" "1280 800" "screen size"

note "a window: title, client size, title-bar buttons, activation"
title="Harness Probe 日本"
start_app "$probe" --caption "$title" --size 320x180 --close-only --output "$E2E_WORK/typed.txt"
probe_pid=$APP_PID
wid=$(wait_window --pid "$probe_pid" "$title")
expect_eq "$(window_title "$wid")" "$title" "title"
expect_eq "$(find_windows "$title")" "$wid" "the only window with that title"
[ -z "$(find_windows "${title% *}")" ] || fail "a title prefix must not match"
expect_eq "$(window_size "$wid")" 320x180 "client size"
read -r _ _ top _ <<<"$(frame_extents "$wid")"
((top > 0)) || fail "openbox gave the window no title bar"
expect_eq "$(window_border_icons "$wid")" close "title-bar buttons asked for"
expect_eq "$(window_mwm_functions "$wid")" "resize move close" "MWM functions"
window_allows "$wid" CLOSE || fail "openbox does not offer Close"
! window_allows "$wid" MAXIMIZE_HORZ || fail "a fixed-size window must not be maximisable"
[[ " $(window_type "$wid") " == *" NORMAL "* ]] || fail "window type: $(window_type "$wid")"
activate_window "$wid"
expect_eq "$(active_window)" "$wid" "_NET_ACTIVE_WINDOW"

note "typing, clicks and the wheel"
text='Hello, 世界! 東京都 ｶﾅ café'
type_text "$wid" "$text"
type_keys ' -x'
IFS=, read -r bx by bw bh <<<"$(sed -n 's/^button=//p' "$APP_LOG")"
click_at "$wid" $((bx + bw / 2)) $((by + bh / 2))
wait_until "log_has clicked=1" "the button to report a click"
click_at "$wid" 10 170
click_at "$wid" 300 165 3
wait_until "[ \$(log_count press=10,170,1) = 1 ] && [ \$(log_count press=300,165,2) = 1 ]" \
    "presses at the client points clicked"
scroll_at "$wid" 150 160 down 2
wait_until "[ \$(log_count wheel=-1) = 2 ]" "two wheel steps down"

note "screenshots and pixels"
shot=$(screenshot probe "$wid")
read -r sw sh colours <<<"$(png_info "$shot")"
expect_eq "${sw}x${sh}" 320x180 "window screenshot size"
((colours > 10)) || fail "window screenshot has $colours colours: nothing drawn"
screen=$(screenshot screen)
read -r x y _ <<<"$(window_geometry "$wid")"
background=$(pixel_at "$screen" 5 5)
expect_eq "$(pixel_at "$screen" $((x + 10)) $((y + 170)))" "$(window_pixel "$wid" 10 170)" \
    "a pixel read from the screenshot and from the screen"
[ "$(window_pixel "$wid" 10 170)" != "$background" ] || fail "the window is painted like the desktop"

note "a message box: Enter answers Yes, Escape answers No"
press_keys "$wid" F2
dialog=$(wait_dialog "$probe_pid" "$wid")
expect_eq "$(window_title "$dialog")" "Probe question" "message box title"
[[ " $(window_type "$dialog") " == *" DIALOG "* ]] || fail "message box type: $(window_type "$dialog")"
press_keys "$dialog" Return
wait_window_gone "$dialog"
wait_until "log_has answer=yes" "the answer Yes"
press_keys "$wid" F2
dialog=$(wait_dialog "$probe_pid" "$wid")
press_keys "$dialog" Escape
wait_window_gone "$dialog"
wait_until "log_has answer=no" "the answer No"

note "closing through the window manager"
close_window "$wid"
expect_exit "$probe_pid" 0
expect_eq "$(cat "$E2E_WORK/typed.txt")" "$text -x" "text that reached the line edit"
expect_eq "$(log_count "text=$text -x")" 1 "text reported on close"

note "exit statuses: a chosen one, and a killed program"
start_app "$probe" --caption "Exit three" --exit-code 3
wid=$(wait_window --pid "$APP_PID" "Exit three")
close_window "$wid"
expect_exit "$APP_PID" 3
start_app "$probe" --caption "Killed"
wid=$(wait_window --pid "$APP_PID" "Killed")
kill_app "$APP_PID"
expect_eq "$EXIT_STATUS" 137 "exit status of a killed program"
wait_window_gone "$wid"

note "database helpers"
source_db=$E2E_TMP/source.sqlite
sqlite3 "$source_db" "CREATE TABLE customer(id INTEGER PRIMARY KEY, name TEXT);
                      INSERT INTO customer VALUES (1, '山田'), (2, 'Smith');"
use_sample_db "$source_db"
expect_eq "$(cat "$DATABASE_ALIASES")" "$(printf '[DBDEMOS]\nPath=%s' "$E2E_DB")" "aliases file"
expect_eq "$(db_query "$E2E_DB" "SELECT name FROM customer WHERE id = 1")" 山田 "query"
db_dump "$source_db" "$E2E_WORK/before.sql"
db_dump "$E2E_DB" "$E2E_WORK/copy.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/copy.sql" "the copy"
db_exec "$E2E_DB" "UPDATE customer SET name = 'Smyth' WHERE id = 2"
db_dump "$E2E_DB" "$E2E_WORK/after.sql"
! dumps_equal "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" || fail "a changed row must change the dump"
! db_is_locked "$E2E_DB" || fail "a database nobody writes must not be locked"
mkfifo "$E2E_TMP/sql"
start_app --name writer sh -c "exec sqlite3 -batch -cmd '.timeout 5000' '$E2E_DB' <'$E2E_TMP/sql'"
writer=$APP_PID
exec 4<>"$E2E_TMP/sql"
echo "BEGIN IMMEDIATE; UPDATE customer SET name = 'Jones' WHERE id = 2;" >&4
wait_until "db_is_locked '$E2E_DB'" "the writer's lock"
expect_eq "$(db_query "$E2E_DB" "SELECT name FROM customer WHERE id = 2")" Smyth \
    "a reader during another's transaction"
echo "ROLLBACK;" >&4
wait_until "! db_is_locked '$E2E_DB'" "the lock to go"
exec 4>&-
expect_exit "$writer" 0
db_dump "$E2E_DB" "$E2E_WORK/rolled-back.sql"
expect_same_dump "$E2E_WORK/after.sql" "$E2E_WORK/rolled-back.sql" "after a rollback"
use_aliases OTHER="$E2E_WORK/other.sqlite"
! grep -q DBDEMOS "$DATABASE_ALIASES" || fail "an aliases file without DBDEMOS"

note "a display range from E2E_DISPLAYS: its numbers only, a taken one passed over"
# The nested runs take numbers above the harness's own display, within E2E_DISPLAYS when set.
own=${DISPLAY#:}
last=$((own + 50))
if [ -n "${E2E_DISPLAYS:-}" ]; then read -r _ last <<<"$(_e2e_display_range "$E2E_DISPLAYS")"; fi
((own < last)) || fail "E2E_DISPLAYS=$E2E_DISPLAYS has no display above :$own for the nested runs"
cat >"$E2E_WORK/display.sh" <<'SCRIPT'
source "$1"
start_display
printf '%s\n' "${DISPLAY#:}" >"$2"
pass
SCRIPT
run_in_displays() {
    nested_status=0
    rm -f "$E2E_WORK/display"
    E2E_DISPLAYS=$1 E2E_TEST_NAME=harness_displays E2E_ARTIFACTS_DIR=$E2E_ARTIFACTS \
        bash "$E2E_WORK/display.sh" "$E2E_LIB_DIR/lib.sh" "$E2E_WORK/display" \
        </dev/null >"$E2E_WORK/display.out" 2>&1 || nested_status=$?
}
run_in_displays "$own-$last"
expect_eq "$nested_status" 0 "a run in $own-$last: $(tail -n 3 "$E2E_WORK/display.out")"
taken=$(cat "$E2E_WORK/display")
((taken > own && taken <= last)) || fail "the run in $own-$last took :$taken"
[ ! -e "/tmp/.X$taken-lock" ] || fail "the run in a range left Xvfb on :$taken"
run_in_displays "$own"
expect_eq "$nested_status" 1 "a run whose only display is taken"
grep -qF "no display of E2E_DISPLAYS=$own is free" "$E2E_WORK/display.out" ||
    fail "no message for a range without a free display: $(cat "$E2E_WORK/display.out")"
[ ! -e "$E2E_WORK/display" ] || fail "a run without a free display went on"
run_in_displays "200-1x"
expect_eq "$nested_status" 1 "a run with a malformed range"
grep -qF "E2E_DISPLAYS must be FIRST-LAST (e.g. 200-299) or one display number, not '200-1x'" \
    "$E2E_WORK/display.out" || fail "no message for a malformed range: $(cat "$E2E_WORK/display.out")"

note "fail: a report with a screenshot, everything stopped, a stale display lock reclaimed"
# A lock file of a display that nobody serves, naming a process that has ended; the failing run
# is given that display alone.
stale=""
for ((n = own + 1; n <= last; n++)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    sh -c 'exit 0' &
    dead=$!
    wait "$dead"
    if (set -C; printf '%10d\n' "$dead" >"/tmp/.X$n-lock") 2>/dev/null; then
        stale=$n
        break
    fi
done
[ -n "$stale" ] || fail "no display of $((own + 1))-$last free for a stale lock"
cat >"$E2E_WORK/failing.sh" <<'SCRIPT'
source "$1"
start_display
start_app sleep 300
printf '%s %s %s\n' "$DISPLAY" "$APP_PID" "$E2E_TMP" >"$2"
fail "deliberate failure"
SCRIPT
nested_status=0
E2E_DISPLAYS=$stale E2E_TEST_NAME=harness_failing E2E_ARTIFACTS_DIR=$E2E_ARTIFACTS \
    bash "$E2E_WORK/failing.sh" "$E2E_LIB_DIR/lib.sh" "$E2E_WORK/nested" \
    </dev/null >"$E2E_WORK/nested.out" 2>&1 || nested_status=$?
if [ "$(cat "/tmp/.X$stale-lock" 2>/dev/null)" = "$(printf '%10d' "$dead")" ]; then
    rm -f "/tmp/.X$stale-lock"
fi
expect_eq "$nested_status" 1 "exit status of a failing test"
[ "$(tail -n 1 "$E2E_WORK/nested.out")" = "FAIL: harness_failing: failing.sh:5: deliberate failure" ] ||
    fail "no FAIL line: $(cat "$E2E_WORK/nested.out")"
read -r nested_display nested_sleep nested_tmp <"$E2E_WORK/nested"
expect_eq "$nested_display" ":$stale" "the display of the failing run, its stale lock reclaimed"
png_info "$E2E_ARTIFACTS/harness_failing/failure.png" >/dev/null
! app_running "$nested_sleep" || fail "the failing test left its program running"
[ ! -e "$nested_tmp" ] || fail "the failing test left $nested_tmp"
[ ! -e "/tmp/.X${nested_display#:}-lock" ] || fail "the failing test left Xvfb on $nested_display"

note "a program's number taken by another process group after it ended: left alone"
# In a private pid namespace, where the next number is ours to give: a program ends, a process
# group of someone else's gets its number, and the test's stop_app, kill_app and cleanup must
# not reach it.
cat >"$E2E_WORK/reused.sh" <<'SCRIPT'
source "$1"
start_app --name ended sh -c 'exit 0'
ended=$APP_PID
wait_exit "$ended"
ended_start=${_E2E_STARTS[$ended]}
poll_until '(($(_e2e_start_time $BASHPID) > ended_start))' || fail "the clock did not move"
(
    echo $((ended - 1)) >/proc/sys/kernel/ns_last_pid
    set -m
    sleep 300 </dev/null >/dev/null 2>&1 &
    printf '%s %s\n' "$ended" "$!" >"$2"
)
! app_running "$ended" || fail "an ended program counts as running"
stop_app "$ended"
kill_app "$ended"
pass
SCRIPT
if unshare --pid --fork --mount-proc true 2>/dev/null; then
    # The namespace's first process runs the test, then says whether the other group lived on.
    unshare --pid --fork --mount-proc bash -c '
        status=0
        E2E_TEST_NAME=harness_reused bash "$1" "$2" "$3" </dev/null >"$4" 2>&1 || status=$?
        read -r ended other <"$3"
        alive=gone
        ! kill -0 "$other" 2>/dev/null || alive=alive
        echo "$status $ended $other $alive" >"$3"' \
        reused "$E2E_WORK/reused.sh" "$E2E_LIB_DIR/lib.sh" "$E2E_WORK/reused" "$E2E_WORK/reused.out"
    read -r nested_status ended other alive <"$E2E_WORK/reused"
    expect_eq "$nested_status" 0 "the run whose program's number was taken: $(cat "$E2E_WORK/reused.out")"
    expect_eq "$other" "$ended" "the number given again"
    expect_eq "$alive" alive "the other process group after the run's stop, kill and cleanup"
else
    note "not checked here: a private pid namespace needs root (unshare --pid)"
fi

pass "display $DISPLAY, text '$text -x', a range's run on :$taken, stale lock on :$stale," \
    "nested run on $nested_display"
