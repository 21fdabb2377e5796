#!/usr/bin/env bash
# Bad text typed into the running window: quotes, semicolons, SQL words, placeholders and
# characters outside the BMP, into Company, State and City of one record after another, each
# posted by moving on. Nothing crashes, no message comes, the table keeps all its records while
# the run's transaction holds the posts, and after the run it is as it was.
# (Control characters and 1 MB values cannot be typed; tests/app/test_window_faults.cpp pastes
# them through the grid's editor and reads them back.)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
start_display
use_sample_db "$2"
db_dump "$E2E_DB" "$E2E_WORK/before.sql"
schema=$(db_query "$E2E_DB" "select sql from sqlite_schema")

texts=(
    "O'Brien's \"Quoted\" \`Back\` [x]"
    "x'; DROP TABLE customer; --"
    "a'); DELETE FROM customer WHERE ('1'='1"
    "? ?1 :a @b \$c %s %1 \\ '' \"\""
    "select * from customer.db; commit;"
    "𠮷野家 😀 🇯🇵 𝄞"
)

start_custlist "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
activate_window "$wid"
n=0
for text in "${texts[@]}"; do
    for column in 1 2 3; do   # Company, State, City
        n=$((n + 1))
        send_keys Home
        for ((c = 0; c < column; c++)); do send_keys Right; done
        type_keys "$text"
        # Leaving the record posts it (in the State column Enter would open the pick list).
        send_keys Down
        if ((n == 1)); then
            wait_until "[ \"\$(db_write_lockers '$E2E_DB')\" = $APP_PID ]" "the first post"
        fi
        app_running "$APP_PID" || fail "the program ended after: $text"
        [ -z "$(_e2e_managed_windows "$APP_PID" "$wid")" ] || {
            screenshot "message-$n" >/dev/null
            fail "a message box after typing: $text"
        }
    done
done
# Once the window has taken every key (its picture settles), no message may have come.
previous=""
poll_until "s=\$(screenshot typed '$wid'); c=\$(convert \"\$s\" -format '%#' info:);
            [ \"\$c\" = \"\$previous\" ] || { previous=\$c; false; }" || fail "the window did not settle"
app_running "$APP_PID" || fail "the program ended"
[ -z "$(_e2e_managed_windows "$APP_PID" "$wid")" ] || fail "a message box after the typing"
# The posts are the transaction's: the stored table has all its records and its one table.
expect_eq "$(db_query "$E2E_DB" "select count(*) from customer")" 60 "records during the run"
expect_eq "$(db_query "$E2E_DB" "select sql from sqlite_schema")" "$schema" "schema during the run"

close_window "$wid"
expect_exit "$APP_PID" 0
db_dump "$E2E_DB" "$E2E_WORK/after.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" "the stored table after the run"
pass "$n posts of bad text: no crash, no message, the table intact"
