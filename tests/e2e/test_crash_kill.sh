#!/usr/bin/env bash
# Crash safety: an editing session (typed edits and pick-list choices, posted inside the run's
# transaction) killed with SIGKILL at random moments. After every kill the stored table dumps
# byte for byte as before, integrity_check says ok, and the next run opens and shows the same
# rows as the first one.
#   E2E_KILLS   how many kills (default 20); any number, e.g. E2E_KILLS=200
#   E2E_SEED    seed of the kill moments and of the session's keys (default: a new one, printed);
#               a failure is replayed with the seed it printed
# ctest-timeout: 3600
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
kills=${E2E_KILLS:-20}
seed=${E2E_SEED:-$((SRANDOM % 1000000))}
[[ $kills =~ ^[0-9]+$ ]] || fail "E2E_KILLS must be a number, not '$kills'"
[[ $seed =~ ^[0-9]+$ ]] || fail "E2E_SEED must be a number, not '$seed'"
note "seed $seed, $kills kills (replay: E2E_SEED=$seed E2E_KILLS=$kills)"

# The random numbers come from this shell alone (an LCG), so that a seed gives the same moments
# and keys whatever runs in between.
rng=$seed
# rand N: a number in 0..N-1 in R.
rand() {
    rng=$(((rng * 1103515245 + 12345) % 2147483648))
    R=$(((rng >> 8) % $1))
}

start_display
use_sample_db "$2"
db_dump "$E2E_DB" "$E2E_WORK/before.sql"

# The record rows of the grid (below its title row), as a checksum of their picture.
grid_rows() {
    local shot
    shot=$(screenshot rows "$wid")
    convert "$shot" -crop "420x136+0+39" +repage -format '%#' info:
}
grid_colours() {
    local shot
    shot=$(screenshot rows "$wid")
    convert "$shot" -crop "420x136+0+39" +repage -format '%k' info:
}

# A run opens normally: the window appears and, once active, shows the rows of the first run.
open_run() {
    start_custlist "$bin"
    wid=$(wait_window --pid "$APP_PID" Form1)
    activate_window "$wid"
    if [ -z "${reference:-}" ]; then
        wait_until "(( \$(grid_colours) > 20 ))" "the grid to show its rows"
        # Painting is done when two pictures agree.
        local previous=""
        poll_until "r=\$(grid_rows); [ \"\$r\" = \"\$previous\" ] || { previous=\$r; false; }" ||
            fail "the grid's picture did not settle"
        reference=$previous
        screenshot reference "$wid" >/dev/null
    else
        poll_until "[ \"\$(grid_rows)\" = '$reference' ]" || {
            screenshot "run-$kill-differs" "$wid" >/dev/null
            fail "run after kill $kill: the grid does not show the rows of the first run"
        }
    fi
}

# The stored table is as before and the file is sound. Whatever a kill left beside the file (a
# journal) is dealt with by the first connection that reads: sqlite3 here (after even kills) or
# the next run of the program (after odd ones, checked once it is up).
check_db() {
    local ok
    ok=$(sqlite3 -batch -bail -cmd '.timeout 2000' "$E2E_DB" 'pragma integrity_check') ||
        fail "kill $kill: integrity_check failed to run"
    expect_eq "$ok" ok "kill $kill: integrity_check"
    db_dump "$E2E_DB" "$E2E_WORK/after-$kill.sql"
    expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after-$kill.sql" "kill $kill: the stored table"
}

# The session, as lines of xdotool arguments: from the first record, edits of Company and City
# typed and posted by moving on, and State chosen from the pick list (Enter opens the editor,
# Enter the list, Down moves, Enter chooses and posts). Columns: 0 CustNo, 1 Company, 2 State,
# 3 City; the session returns to CustNo after each edit.
texts=("Kill test" "再起動" "Edited $seed" "𠮷野家" "O'Brien; --")
_e2e_map_characters "${texts[*]}"
make_plan() {
    local file=$1 step text col
    : >"$file"
    for ((step = 0; step < 6; step++)); do
        rand 3
        local down=$R
        printf 'key --delay 30 %s\n' "$(printf 'Down %.0s' $(seq 1 $((down + 1))))" >>"$file"
        rand 3
        case $R in
            0 | 1)
                col=$((R == 0 ? 1 : 3))
                rand ${#texts[@]}
                text=${texts[R]}
                printf 'key --delay 30 %s\n' "$(printf 'Right %.0s' $(seq 1 $col))" >>"$file"
                printf 'type --delay 15 %q\n' "$text" >>"$file"
                printf 'key --delay 30 Return Down Home\n' >>"$file"
                ;;
            2)
                rand 8
                printf 'key --delay 40 Right Right Return Return %s Return Home\n' \
                    "$(printf 'Down %.0s' $(seq 0 $R))" >>"$file"
                ;;
        esac
    done
}
# shellcheck disable=SC2016  # run by the driver's own shell
printf '%s\n' 'while IFS= read -r line; do eval "xdotool $line" || exit 1; done <"$1"' \
    >"$E2E_WORK/drive.sh"

# Ends the session's driver between two of its xdotool commands: a key pressed by a killed
# xdotool would stay down.
stop_driver() {
    kill -TERM "$1" 2>/dev/null || true
    wait_until -t 10 "! kill -0 -- -$1 2>/dev/null" "the session's last keys"
    wait "$1" 2>/dev/null || true
}

posted=0 popups=0 startup_kills=0 close_kills=0 closed_first=0
open_run
for ((kill = 1; kill <= kills; kill++)); do
    rand 10
    if ((R == 0)); then
        # Now and then the run closes normally and the kill comes during the next start-up,
        # before its window shows...
        close_window "$wid"
        expect_exit "$APP_PID" 0
        rand 600
        delay=$R
        start_custlist "$bin"
        sleep "0.$(printf '%03d' "$delay")"
        kill_app "$APP_PID"
        expect_eq "$EXIT_STATUS" 137 "kill $kill: the program's end"
        note "kill $kill: during start-up, $delay ms after the start"
        startup_kills=$((startup_kills + 1))
    elif ((R == 1)); then
        # ...or while the window closes, rolling back a posted edit.
        press_keys "$wid" Right
        type_keys "Closing"
        send_keys Return Down
        wait_until "[ \"\$(db_write_lockers '$E2E_DB')\" = $APP_PID ]" "kill $kill: the post"
        # The close takes a few milliseconds: the kill is on its way as Alt+F4 goes out.
        rand 25
        delay=$R
        (
            sleep "0.$(printf '%03d' "$delay")"
            kill -KILL "$APP_PID"
        ) &
        killer=$!
        close_window "$wid"
        wait "$killer" || true
        wait_exit "$APP_PID"
        if [ "$EXIT_STATUS" = 137 ]; then
            close_kills=$((close_kills + 1))
            note "kill $kill: as the window closes, $delay ms after the start of Alt+F4"
        else
            expect_eq "$EXIT_STATUS" 0 "kill $kill: the exit status of a run closed before the kill"
            note "the run closed within $delay ms, before the kill: no kill $kill yet"
            closed_first=$((closed_first + 1))
            kill=$((kill - 1))
        fi
    else
        make_plan "$E2E_WORK/plan-$kill"
        rand 2500
        delay=$R
        app_pid=$APP_PID
        activate_window "$wid"
        start_app --name session bash "$E2E_WORK/drive.sh" "$E2E_WORK/plan-$kill"
        driver=$APP_PID
        # What is waited for here is no result but the random moment of the kill.
        sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
        # What the kill met, for the figures: posts inside the transaction, the list open.
        pending=""
        if [ "$(db_write_lockers "$E2E_DB")" = "$app_pid" ]; then
            posted=$((posted + 1))
            pending=", posts pending"
        fi
        if [ -n "$(find_popup "$app_pid" "$wid")" ]; then
            popups=$((popups + 1))
            pending+=", the pick list open"
        fi
        kill_app "$app_pid"
        expect_eq "$EXIT_STATUS" 137 "kill $kill: the program's end"
        stop_driver "$driver"
        note "kill $kill: $delay ms into the session$pending"
    fi
    if ((kill % 2 == 0)); then
        check_db
        open_run
    else
        open_run
        check_db
    fi
done

# The last run closes normally.
close_window "$wid"
expect_exit "$APP_PID" 0
check_db
pass "$kills kills (seed $seed): $posted with posts pending, $popups with the pick list open," \
    "$startup_kills during start-up, $close_kills as the window closes" \
    "(runs that closed before their kill: $closed_first);" \
    "the table intact and the next run normal after each"
