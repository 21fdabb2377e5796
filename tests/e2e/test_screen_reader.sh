#!/usr/bin/env bash
# The window as a screen reader reads and drives it, through the real AT-SPI registry on a
# session bus of the test's own: screen_reader.py (pyatspi, with Debian's python3) checks the
# frame, the table's headers and first screen against the database, the focus events of the
# moves, where the last record stands, the editor's name, the pick list and a message box. The
# table holds the sample and two thousand more customers, so that numbers come grouped. After
# closing, the stored table is unchanged.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
[ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    fail "python3-pyatspi is not installed (tools/setup installs it)"
start_display
use_sample_db "$2"
db_exec "$E2E_DB" "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000)
    insert into customer (CustNo, Company, State, City)
    select 10000 + i, 'Company ' || i, '長野県', 'City ' || i from n"
db_dump "$E2E_DB" "$E2E_WORK/before.sql"
start_accessibility_bus

# The reader listens before the program starts, so that the program's bridge knows of it from
# its first event on.
start_app --name reader /usr/bin/python3 "$E2E_LIB_DIR/screen_reader.py" "$E2E_DB"
reader=$APP_PID
reader_log=$APP_LOG
wait_until "log_has listening '$reader_log' || ! app_running $reader" "the reader to listen"
start_custlist "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
activate_window "$wid"
expect_exit -t 120 "$reader" 0

close_window "$wid"
expect_exit "$APP_PID" 0
db_dump "$E2E_DB" "$E2E_WORK/after.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" "the stored table"
pass
