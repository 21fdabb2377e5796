#!/usr/bin/env bash
# Bad databases, a table of cases: each gives a message box or works, the window closes
# normally, the program exits with status 0, and a database file it opened is unchanged. What
# each case gives, in order:
#   start   the start-up error comes in a message box, then the window shows
#   late    the window shows, then the message (a record that cannot be read while painting)
#   choice  choosing a State for the first record from the pick list gives a message
#   works   the rows show and the choice is posted (the program's transaction takes the lock)
#   far     Ctrl+End shows the last records without a message: they are read from the end of the
#           table, never through the damaged records on the way
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
sample=$2
start_display

cases=(
    "undefined alias|start"
    "no alias file|start"
    "missing file|start"
    "a folder|start"
    "not a database|start"
    "empty file|start"
    "no customer table|start"
    "no State column|start"
    "damaged record|late choice"
    "damaged list of records|works far"
    "read-only file|choice"
    "State an INTEGER column|choice"
    "State a number|works"
    "State a blob|works"
    "State null|works"
)

immutable=""
# Sets up the case's folder: the database E2E_DB and the aliases that lead to it.
prepare() {
    local dir=$E2E_WORK/$2
    mkdir -p "$dir"
    E2E_DB=$dir/dbdemos.sqlite
    cp "$sample" "$E2E_DB"
    write_aliases "$dir/aliases.ini" "DBDEMOS=$E2E_DB"
    export DATABASE_ALIASES=$dir/aliases.ini
    case $1 in
        "undefined alias") write_aliases "$dir/aliases.ini" "OTHER=$E2E_DB" ;;
        "no alias file") export DATABASE_ALIASES=$dir/none.ini ;;
        "missing file") write_aliases "$dir/aliases.ini" "DBDEMOS=$dir/gone.sqlite" ;;
        "a folder") write_aliases "$dir/aliases.ini" "DBDEMOS=$dir" ;;
        "not a database") printf 'CustNo,Company,State,City\n%.0s' {1..500} >"$E2E_DB" ;;
        "empty file") : >"$E2E_DB" ;;
        "no customer table") db_exec "$E2E_DB" "alter table customer rename to clients" ;;
        "no State column") db_exec "$E2E_DB" "alter table customer drop column State" ;;
        "damaged record")
            # Record 3005's long value runs over into pages of its own; the link to the next
            # of them now leads outside the file: the list of records reads, the record not.
            db_exec "$E2E_DB" "update customer set Addr2 = printf('%.*c', 20000, 'x')
                               where CustNo = 3005"
            local page
            page=$(db_query "$E2E_DB" "select min(pageno) from dbstat
                                       where name = 'customer' and pagetype = 'overflow'")
            printf '\x00\xff\xff\xff' |
                dd of="$E2E_DB" bs=1 seek=$(((page - 1) * 4096)) conv=notrunc status=none
            ;;
        "damaged list of records")
            # Many records, and a page in the middle of them damaged: what lies before and after
            # it can be read, the list of records not.
            db_exec "$E2E_DB" "with recursive n(i) as (select 1 union all select i + 1 from n
                                                       where i < 5000)
                               insert into customer (CustNo, Company, City)
                               select 10000 + i, 'Company ' || i, 'City' from n"
            local page
            page=$(db_query "$E2E_DB" "select pageno from dbstat
                                       where name = 'customer' and pagetype = 'leaf'
                                       order by pageno limit 1 offset
                                         (select count(*) / 2 from dbstat
                                          where name = 'customer' and pagetype = 'leaf')")
            printf '\x0d\xff\xff\xff\xff' |
                dd of="$E2E_DB" bs=1 seek=$(((page - 1) * 4096)) conv=notrunc status=none
            ;;
        "read-only file")
            chmod 444 "$E2E_DB"
            # Root writes whatever the mode says: an immutable file it cannot.
            if [ "$(id -u)" = 0 ]; then
                chattr +i "$E2E_DB" || fail "chattr +i is needed to make a file read-only for root"
                immutable=$E2E_DB
                on_cleanup chattr -i "$E2E_DB"
            fi
            ;;
        "State an INTEGER column")
            db_exec "$E2E_DB" "alter table customer drop column State;
                               alter table customer add column State INTEGER"
            ;;
        "State a number") db_exec "$E2E_DB" "update customer set State = 42 where CustNo = 3001" ;;
        "State a blob") db_exec "$E2E_DB" "update customer set State = x'00FF0A' where CustNo = 3001" ;;
        "State null") db_exec "$E2E_DB" "update customer set State = NULL where CustNo = 3001" ;;
        *) fail "no such case: $1" ;;
    esac
}

# A message box of the program: shown, then closed with Enter.
dismiss_box() {
    local box
    box=$(wait_dialog "$APP_PID" "$1") || fail "$2: no message box"
    screenshot "$2" >/dev/null
    press_keys "$box" Return
    wait_window_gone "$box"
}

has() { [[ " $kind " == *" $1 "* ]]; }
n=0
for entry in "${cases[@]}"; do
    name=${entry%|*} kind=${entry#*|}
    n=$((n + 1))
    note "case $n: $name ($kind)"
    prepare "$name" "case-$n"
    # What the file holds, where sqlite3 can read it all, to compare after the run.
    stored=$E2E_WORK/case-$n.sql
    sqlite3 -batch -bail -readonly "$E2E_DB" .dump >"$stored" 2>/dev/null || stored=""
    start_custlist "$bin"
    if has start; then dismiss_box 0 "case-$n-start"; fi
    wid=$(wait_window --pid "$APP_PID" Form1)
    if has late; then dismiss_box "$wid" "case-$n-late"; fi
    activate_window "$wid"
    # The State of the first record from the pick list (Enter: the editor, Enter: the list).
    send_keys Right Right Return
    send_keys Return Down Return
    if has choice; then dismiss_box "$wid" "case-$n-choice"; fi
    if has works; then
        wait_until "[ \"\$(db_write_lockers '$E2E_DB')\" = $APP_PID ]" "$name: the choice posted"
    fi
    if has far; then
        send_keys ctrl+End
        screenshot "case-$n-far" >/dev/null
    fi
    app_running "$APP_PID" || fail "$name: the program ended"
    [ -z "$(_e2e_managed_windows "$APP_PID" "$wid")" ] || fail "$name: an unexpected message box"
    close_window "$wid"
    expect_exit "$APP_PID" 0
    if [ -n "$immutable" ]; then
        chattr -i "$immutable"
        immutable=""
    fi
    if [ -n "$stored" ]; then
        db_dump "$E2E_DB" "$E2E_WORK/case-$n-after.sql"
        expect_same_dump "$stored" "$E2E_WORK/case-$n-after.sql" "$name: the database after the run"
    fi
done
pass "${#cases[@]} bad databases: a message or a normal run, exit status 0 each"
