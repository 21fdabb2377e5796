# shellcheck shell=bash
# End-to-end harness: a private X display (Xvfb + openbox), the program under test started on it,
# real X input through xdotool, screenshots, and checks of the database file with sqlite3.
#
# A test sources this file first:
#     source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# It turns on `set -Eeuo pipefail`, owns the EXIT trap (everything started is stopped, the
# temporary folder removed) and reports any failing command like `fail` does. Functions are
# described in README.md beside this file. Functions that start or wait for processes
# (start_display, start_app, start_custlist, wait_exit, expect_exit, stop_app, kill_app) keep their
# state in this shell: call them directly, never inside $(...).

set -Eeuo pipefail

E2E_TEST_NAME=${E2E_TEST_NAME:-$(basename "${BASH_SOURCE[1]:-$0}" .sh)}
E2E_TIMEOUT=${E2E_TIMEOUT:-20}
E2E_MAIN_PID=$$
# shellcheck disable=SC2034  # for the tests
E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_ARTIFACTS=${E2E_ARTIFACTS_DIR:-$PWD/e2e-artifacts}/$E2E_TEST_NAME
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/custlist-e2e.XXXXXX")
E2E_WORK=$E2E_TMP/work
E2E_DISPLAY_UP=0
E2E_DB=""
APP_PID=""
APP_LOG=""
EXIT_STATUS=""
_E2E_PGIDS=()      # process groups started, in start order
_E2E_CLEANUP_HOOKS=()  # commands of on_cleanup
_E2E_LOGS=()       # logs of the programs started, shown on failure
_E2E_APP_COUNT=0
_E2E_REPORTING=0

mkdir -p "$E2E_WORK" "$E2E_TMP/runtime" "$E2E_TMP/config"
chmod 700 "$E2E_TMP/runtime"
rm -rf "$E2E_ARTIFACTS"
mkdir -p "$E2E_ARTIFACTS"

# The programs see a private display and private settings, never the developer's desktop.
export XDG_RUNTIME_DIR=$E2E_TMP/runtime
export XDG_CONFIG_HOME=$E2E_TMP/config
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER DATABASE_ALIASES

# Prefer ImageMagick's own convert to anything earlier on PATH.
if [ -x /usr/bin/convert ]; then E2E_CONVERT=/usr/bin/convert; else E2E_CONVERT=convert; fi

# ---------------------------------------------------------------------------------------------
# Reporting

_e2e_say() { printf '%s\n' "$*" >&2; }

# Where in the test a command failed: the innermost frame outside this file.
_e2e_caller() {
    local i
    for ((i = 1; i < ${#BASH_SOURCE[@]}; i++)); do
        if [ "${BASH_SOURCE[i]}" != "${BASH_SOURCE[0]}" ]; then
            printf '%s:%s' "$(basename "${BASH_SOURCE[i]}")" "${BASH_LINENO[i - 1]}"
            return
        fi
    done
    printf '%s' "$E2E_TEST_NAME"
}

# The log tails, the visible windows and a screenshot, then exit 1. In a subshell ($(...)) only
# the message is printed; the test shell reports the rest when the subshell's failure reaches it.
_e2e_report_and_exit() {
    local msg=$1
    if [ "$BASHPID" != "$E2E_MAIN_PID" ]; then
        printf '%s\n' "$msg" >"$E2E_TMP/subshell-failure"
        exit 1
    fi
    trap - ERR
    set +e
    if [ "$_E2E_REPORTING" = 1 ]; then exit 1; fi
    _E2E_REPORTING=1
    _e2e_say "FAIL: $E2E_TEST_NAME: $msg"
    local log
    for log in "${_E2E_LOGS[@]}"; do
        _e2e_say "---- last lines of $log"
        tail -n 40 "$log" >&2
    done
    if [ "$E2E_DISPLAY_UP" = 1 ]; then
        _e2e_say "---- visible windows on $DISPLAY"
        local wid
        for wid in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
            local title
            title=$(window_title "$wid" 2>/dev/null)
            [ -n "$title" ] && _e2e_say "  $wid \"$title\" $(LC_ALL=C xwininfo -id "$wid" 2>/dev/null |
                awk '/-geometry/{print $2}')"
        done
        _e2e_say "  active: $(active_window 2>/dev/null)"
        if import -window root "$E2E_ARTIFACTS/failure.png" 2>/dev/null; then
            _e2e_say "---- screenshot: $E2E_ARTIFACTS/failure.png"
        fi
    fi
    _e2e_say "FAIL: $E2E_TEST_NAME: $msg"
    exit 1
}

# fail MESSAGE...: report the failure (program logs, windows, screenshot) and exit 1.
fail() { _e2e_report_and_exit "$(_e2e_caller): $*"; }

# pass [MESSAGE...]: say that the test passed.
pass() { _e2e_say "PASS: $E2E_TEST_NAME${*:+: $*}"; }

# skip REASON...: the test cannot run here (CTest reports it as skipped, with the reason).
skip() { _e2e_say "SKIP: $E2E_TEST_NAME: $*"; exit 77; }

# note MESSAGE...: a progress line.
note() { _e2e_say "---- $*"; }

# A failing command: where it failed, or what failed inside the $(...) that it ran.
_e2e_on_error() {
    local status=$1 line=$2 command=$3
    local msg="${BASH_SOURCE[1]##*/}:$line: '$command' exited with status $status"
    # shellcheck disable=SC2016  # a literal "$("
    if [ "$BASHPID" = "$E2E_MAIN_PID" ] && [ -s "$E2E_TMP/subshell-failure" ] &&
        [[ $command == *'$('* ]]; then
        msg=$(<"$E2E_TMP/subshell-failure")
    fi
    rm -f "$E2E_TMP/subshell-failure"
    _e2e_report_and_exit "$msg"
}
trap '_e2e_on_error $? $LINENO "$BASH_COMMAND"' ERR

# expect_eq ACTUAL EXPECTED WHAT: fail unless the two strings are equal.
expect_eq() {
    [ "$1" = "$2" ] || fail "$3: expected '$2', got '$1'"
}

# ---------------------------------------------------------------------------------------------
# Time and waiting

_e2e_now_us() { local t=${EPOCHREALTIME//[.,]/}; printf '%s' "$((10#$t))"; }

# poll_until [-t SECONDS] CONDITION: evaluate the shell CONDITION until it holds (status 0) or the
# time is up (status 1).
poll_until() {
    local timeout=$E2E_TIMEOUT
    if [ "${1:-}" = -t ]; then timeout=$2; shift 2; fi
    local condition=$1
    local deadline=$(($(_e2e_now_us) + ${timeout%.*} * 1000000))
    while :; do
        if eval "$condition"; then return 0; fi
        if (($(_e2e_now_us) > deadline)); then return 1; fi
        sleep 0.05
    done
}

# wait_until [-t SECONDS] CONDITION MESSAGE: like poll_until, but fail with MESSAGE on time-out.
wait_until() {
    local timeout=$E2E_TIMEOUT
    if [ "${1:-}" = -t ]; then timeout=$2; shift 2; fi
    local condition=$1 message=${2:-$1}
    poll_until -t "$timeout" "$condition" || fail "timed out after ${timeout}s waiting for: $message"
}

# ---------------------------------------------------------------------------------------------
# Processes

_e2e_require() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "'$tool' is not installed (tools/setup installs it)"
    done
}

_e2e_in_test_shell() {
    [ "$BASHPID" = "$E2E_MAIN_PID" ] || fail "$1 must run in the test's shell, not inside \$(...)"
}

# Is PID running (a zombie or a reaped child is not)? A process this shell started is running
# only while it is that process, not another that has its number since.
app_running() {
    local state
    if [ -n "${_E2E_STARTS[$1]+set}" ]; then _e2e_group_ours "$1" || return 1; fi
    kill -0 "$1" 2>/dev/null || return 1
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    [ "$state" != Z ]
}

# The shell reaps its children as they end, and the number of one that has ended goes to the
# next process the machine starts (soon, where pid_max is 32768 and builds run): a process
# group is known by its leader's number and start time (/proc/PID/stat, field 22), and signalled
# only while its leader is the one started here.
declare -A _E2E_STARTS=()

# The start time of process PID, nothing when there is none.
_e2e_start_time() {
    local stat fields
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
    read -r -a fields <<<"${stat##*) }"
    printf '%s' "${fields[19]}"
}

# _e2e_own_group PID: the process just started, leader of its own group, is the test's.
_e2e_own_group() {
    _E2E_PGIDS+=("$1")
    _E2E_STARTS[$1]=$(_e2e_start_time "$1")
}

# Is the group of PGID still the test's own (its leader, started here, not yet ended)?
_e2e_group_ours() {
    local started=${_E2E_STARTS[$1]:-}
    [ -n "$started" ] && [ "$(_e2e_start_time "$1")" = "$started" ]
}

# Starts a command in a process group of its own (so that everything it starts can be stopped
# with it), stdin from /dev/null, output to LOG. Sets _E2E_SPAWNED to its PID.
_e2e_spawn() {
    local log=$1
    shift
    set -m
    "$@" </dev/null >"$log" 2>&1 &
    _E2E_SPAWNED=$!
    set +m
    _e2e_own_group "$_E2E_SPAWNED"
}

# SIGTERM to a group of the test's own, SIGKILL to what is left of it after 3 s. A group whose
# leader has ended is left alone: its number may be another's by now.
_e2e_stop_group() {
    local pgid=$1 deadline
    _e2e_group_ours "$pgid" || return 0
    kill -TERM -- "-$pgid" 2>/dev/null || return 0
    deadline=$(($(_e2e_now_us) + 3000000))
    while kill -0 -- "-$pgid" 2>/dev/null; do
        if (($(_e2e_now_us) >= deadline)); then
            kill -KILL -- "-$pgid" 2>/dev/null
            return 0
        fi
        sleep 0.05
    done
}

_e2e_cleanup() {
    local status=$?
    trap - ERR
    set +e
    local i
    for ((i = ${#_E2E_CLEANUP_HOOKS[@]} - 1; i >= 0; i--)); do eval "${_E2E_CLEANUP_HOOKS[i]}"; done
    for ((i = ${#_E2E_PGIDS[@]} - 1; i >= 0; i--)); do _e2e_stop_group "${_E2E_PGIDS[i]}"; done
    for ((i = 0; i < ${#_E2E_PGIDS[@]}; i++)); do wait "${_E2E_PGIDS[i]}" 2>/dev/null; done
    if [ "${E2E_KEEP_TMP:-0}" = 1 ]; then
        _e2e_say "kept $E2E_TMP"
    else
        rm -rf "$E2E_TMP"
    fi
    exit "$status"
}
trap _e2e_cleanup EXIT

# on_cleanup COMMAND [ARGS...]: run the command at exit, before the processes are stopped and
# the temporary folder goes (e.g. to undo a chattr +i that would keep the folder); the last one
# given runs first.
on_cleanup() { _E2E_CLEANUP_HOOKS+=("$(printf '%q ' "$@")"); }
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# start_app [--name NAME] COMMAND [ARGS...]: start the program under test in the background.
# Sets APP_PID and APP_LOG (its stdout and stderr, kept in the artifacts folder).
start_app() {
    _e2e_in_test_shell start_app
    local name=""
    if [ "${1:-}" = --name ]; then name=$2; shift 2; fi
    [ $# -gt 0 ] || fail "start_app: no command"
    [ -x "$1" ] || command -v "$1" >/dev/null || fail "start_app: '$1' is not an executable"
    _E2E_APP_COUNT=$((_E2E_APP_COUNT + 1))
    APP_LOG=$E2E_ARTIFACTS/${name:-$(basename "$1")}-$_E2E_APP_COUNT.log
    _e2e_spawn "$APP_LOG" "$@"
    APP_PID=$_E2E_SPAWNED
    _E2E_LOGS+=("$APP_LOG")
    note "started $* (pid $APP_PID, log $APP_LOG)"
}

# start_custlist BINARY [ARGS...]: start the customer list program with the aliases exported by
# use_aliases / use_sample_db.
start_custlist() {
    [ -n "${DATABASE_ALIASES:-}" ] || fail "start_custlist: no aliases (use_sample_db or use_aliases)"
    start_app --name custlist "$@"
}

# log_has TEXT [LOG]: does the log (default APP_LOG) contain TEXT?
log_has() { grep -qF -- "$1" "${2:-$APP_LOG}"; }

# log_count LINE [LOG]: how many lines of the log (default APP_LOG) are exactly LINE.
log_count() { grep -cxF -- "$1" "${2:-$APP_LOG}" || true; }

# wait_exit [-t SECONDS] PID: wait for PID to end and set EXIT_STATUS. On time-out the process
# group is killed and the test fails.
wait_exit() {
    _e2e_in_test_shell wait_exit
    local timeout=$E2E_TIMEOUT
    if [ "${1:-}" = -t ]; then timeout=$2; shift 2; fi
    local pid=$1
    if ! poll_until -t "$timeout" "! app_running $pid"; then
        screenshot "exit-timeout" >/dev/null || true
        ! _e2e_group_ours "$pid" || kill -KILL -- "-$pid" 2>/dev/null || true
        fail "process $pid did not exit within ${timeout}s (killed)"
    fi
    EXIT_STATUS=0
    wait "$pid" 2>/dev/null || EXIT_STATUS=$?
    if ((EXIT_STATUS > 128)); then
        note "process $pid ended by signal SIG$(kill -l $((EXIT_STATUS - 128)) 2>/dev/null)"
    fi
}

# expect_exit [-t SECONDS] PID STATUS: wait_exit, then fail unless it exited with STATUS.
expect_exit() {
    local args=()
    if [ "${1:-}" = -t ]; then args=(-t "$2"); shift 2; fi
    wait_exit "${args[@]}" "$1"
    expect_eq "$EXIT_STATUS" "$2" "exit status of process $1"
}

# stop_app PID: SIGTERM its process group, SIGKILL after 3 s; sets EXIT_STATUS.
stop_app() {
    _e2e_in_test_shell stop_app
    _e2e_stop_group "$1"
    EXIT_STATUS=0
    wait "$1" 2>/dev/null || EXIT_STATUS=$?
}

# kill_app PID [SIGNAL]: send SIGNAL (default KILL) to its process group and wait until it is
# gone; sets EXIT_STATUS (128 + signal number).
kill_app() {
    _e2e_in_test_shell kill_app
    ! _e2e_group_ours "$1" || kill "-${2:-KILL}" -- "-$1" 2>/dev/null || true
    wait_exit -t 10 "$1"
}

# ---------------------------------------------------------------------------------------------
# Display

# start_display [WIDTHxHEIGHTxDEPTH]: a private Xvfb (default 1280x800x24) on a display number
# that Xvfb picks itself (-displayfd: the first one without a live server, stale locks are
# reclaimed), then openbox with its stock configuration. Exports DISPLAY.
start_display() {
    _e2e_in_test_shell start_display
    _e2e_require Xvfb openbox xdotool xprop xwininfo xmodmap import identify
    local screen=${1:-1280x800x24}
    if [ -z "${E2E_DISPLAYS:-}" ]; then
        _e2e_start_xvfb "$screen" || fail "Xvfb exited: $(tail -n 5 "$E2E_ARTIFACTS/xvfb.log")"
    else
        local range first last n
        range=$(_e2e_display_range "$E2E_DISPLAYS") ||
            fail "E2E_DISPLAYS must be FIRST-LAST (e.g. 200-299) or one display number," \
                "not '$E2E_DISPLAYS'"
        read -r first last <<<"$range"
        for ((n = first; n <= last; n++)); do
            _e2e_start_xvfb "$screen" ":$n" && break
        done
        ((n <= last)) || fail "no display of E2E_DISPLAYS=$E2E_DISPLAYS is free; Xvfb on :$last:" \
            "$(tail -n 5 "$E2E_ARTIFACTS/xvfb.log")"
    fi
    export DISPLAY
    E2E_DISPLAY_UP=1

    _e2e_spawn "$E2E_ARTIFACTS/openbox.log" openbox --sm-disable
    _E2E_LOGS+=("$E2E_ARTIFACTS/openbox.log")
    local obpid=$_E2E_SPAWNED
    wait_until "_e2e_wm_ready || ! app_running $obpid" "openbox to manage the screen"
    app_running "$obpid" || fail "openbox exited: $(tail -n 5 "$E2E_ARTIFACTS/openbox.log")"
    note "display $DISPLAY ($screen) with openbox"
}

# in_display_range N: is display number N one of E2E_DISPLAYS (any number when it is unset)?
in_display_range() {
    [ -n "${E2E_DISPLAYS:-}" ] || return 0
    local range first last
    range=$(_e2e_display_range "$E2E_DISPLAYS") || return 1
    read -r first last <<<"$range"
    (($1 >= first && $1 <= last))
}

# with_display_range COMMAND [ARGS...]: run COMMAND (exec) so that an X display it picks by
# itself, as weston does for its XWayland, is one of E2E_DISPLAYS too: the library
# E2E_DISPLAY_RANGE_LIB (fixtures/display_range.cpp) is preloaded into it. For start_app:
#     start_app --name weston with_display_range weston ...
with_display_range() {
    if [ -n "${E2E_DISPLAYS:-}" ]; then
        if [ ! -f "${E2E_DISPLAY_RANGE_LIB:-}" ]; then
            _e2e_say "E2E_DISPLAY_RANGE_LIB must name the built e2e_display_range library" \
                "(got '${E2E_DISPLAY_RANGE_LIB:-}')"
            exit 1
        fi
        exec env LD_PRELOAD="$E2E_DISPLAY_RANGE_LIB${LD_PRELOAD:+:$LD_PRELOAD}" "$@"
    fi
    exec "$@"
}

# "FIRST LAST" of a range written FIRST-LAST or N; status 1 for anything else.
_e2e_display_range() {
    [[ $1 =~ ^([0-9]+)(-([0-9]+))?$ ]] || return 1
    local first=$((10#${BASH_REMATCH[1]})) last=$((10#${BASH_REMATCH[3]:-${BASH_REMATCH[1]}}))
    ((first <= last)) || return 1
    printf '%s %s\n' "$first" "$last"
}

# _e2e_start_xvfb SCREEN [:N]: Xvfb on display N (without it, on the first one without a live
# server, -displayfd); waits until it accepts connections and sets DISPLAY. Status 1 when it
# exits first, as it does when the display is taken. Stale locks are Xvfb's to reclaim.
_e2e_start_xvfb() {
    local screen=$1 fdfile=$E2E_TMP/displayfd
    : >"$fdfile"
    set -m
    Xvfb ${2:+"$2"} -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fdfile" </dev/null \
        >"$E2E_ARTIFACTS/xvfb.log" 2>&1 &
    local xpid=$!
    set +m
    _e2e_own_group "$xpid"
    wait_until "_e2e_displayfd_ready '$fdfile' || ! app_running $xpid" "Xvfb to start"
    if ! app_running "$xpid"; then
        wait "$xpid" 2>/dev/null || true
        return 1
    fi
    _E2E_LOGS+=("$E2E_ARTIFACTS/xvfb.log")
    DISPLAY=:$(head -n 1 "$fdfile")
}

# Xvfb writes the display number and a newline once it accepts connections.
_e2e_displayfd_ready() {
    local number
    read -r number <"$1" && [[ $number =~ ^[0-9]+$ ]]
}

_e2e_wm_ready() {
    local check
    check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
    [[ $check == *"window id # 0x"* ]]
}

# start_accessibility_bus: a session bus of the test's own with at-spi2-core's bus launcher on
# it, as a desktop with a screen reader has them: the launcher starts the accessibility bus and
# its registry, and Qt's bridge and pyatspi find them through it. Exports
# DBUS_SESSION_BUS_ADDRESS and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (Qt's bridge on without asking
# the desktop's settings). Call it after start_display: the launcher also names the bus on the
# display.
start_accessibility_bus() {
    _e2e_in_test_shell start_accessibility_bus
    _e2e_require dbus-daemon dbus-send
    local launcher=/usr/libexec/at-spi-bus-launcher
    [ -x "$launcher" ] || fail "'$launcher' is not installed (tools/setup installs at-spi2-core)"
    local socket=$E2E_TMP/session-bus
    start_app --name session-bus dbus-daemon --session --nofork --nopidfile --address="unix:path=$socket"
    wait_until "[ -S '$socket' ]" "the session bus to start"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$socket
    start_app --name at-spi-bus-launcher "$launcher" --launch-immediately
    wait_until _e2e_accessibility_bus_ready "the accessibility bus and its registry"
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# The launcher owns its name on the session bus (asked without starting one by activation), and
# the accessibility bus it gives answers.
_e2e_accessibility_bus_ready() {
    local owned address
    owned=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null) ||
        return 1
    [[ $owned == *true* ]] || return 1
    address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null) || return 1
    address=${address//[[:space:]]/}
    [ -n "$address" ] && dbus-send --bus="$address" --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1
}

# ---------------------------------------------------------------------------------------------
# Windows (ids are decimal, as xdotool prints them)

# window_title WID: the window's title (_NET_WM_NAME, else WM_NAME), UTF-8.
window_title() {
    local line
    line=$(LC_ALL=C.UTF-8 xprop -id "$1" -notype _NET_WM_NAME 2>/dev/null) || return 1
    if [[ $line != *' = "'* ]]; then
        line=$(LC_ALL=C.UTF-8 xprop -id "$1" -notype WM_NAME 2>/dev/null) || return 1
        [[ $line == *' = "'* ]] || return 1
    fi
    line=${line#*= \"}
    line=${line%\"}
    line=${line//\\\"/\"}
    printf '%s' "${line//\\\\/\\}"
}

# find_windows [--pid PID] [TITLE]: ids of the visible windows (of PID) whose title is TITLE
# exactly, or all visible windows of PID without TITLE.
find_windows() {
    local pid=""
    if [ "${1:-}" = --pid ]; then pid=$2; shift 2; fi
    local title=${1-} candidates wid
    if [ -n "$pid" ]; then
        candidates=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null) || true
    else
        candidates=$(xdotool search --onlyvisible --name "^$(_e2e_regex_escape "$title")\$" \
            2>/dev/null) || true
    fi
    for wid in $candidates; do
        if [ $# -eq 0 ] || [ "$(window_title "$wid" 2>/dev/null)" = "$title" ]; then
            printf '%s\n' "$wid"
        fi
    done
}

_e2e_regex_escape() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g'; }

# wait_window [-t SECONDS] [--pid PID] TITLE: wait until a window titled TITLE is visible; prints
# its id.
# shellcheck disable=SC2016,SC2034  # the conditions are evaluated by poll_until
wait_window() {
    local timeout=$E2E_TIMEOUT
    if [ "${1:-}" = -t ]; then timeout=$2; shift 2; fi
    local pidargs=()
    if [ "${1:-}" = --pid ]; then pidargs=(--pid "$2"); shift 2; fi
    local title=$1 found=""
    poll_until -t "$timeout" 'found=$(find_windows "${pidargs[@]}" "$title" | head -n 1); [ -n "$found" ]' ||
        fail "timed out after ${timeout}s waiting for a window titled '$title'"
    printf '%s\n' "$found"
}

# find_popup PID MAIN_WID: a popup of PID (a viewable top-level window that the window manager
# does not manage) other than MAIN_WID; prints its id, nothing when none is shown.
find_popup() {
    local w
    for w in $(xdotool search --all --pid "$1" --onlyvisible '' 2>/dev/null); do
        [ "$w" = "$2" ] && continue
        window_managed "$w" || { echo "$w"; return 0; }
    done
    return 0
}

# wait_dialog [-t SECONDS] PID MAIN_WID: wait until PID shows a visible window other than
# MAIN_WID that the window manager manages (a message box, a dialog; not a popup or a tooltip);
# prints its id.
# shellcheck disable=SC2016,SC2034  # the conditions are evaluated by poll_until
wait_dialog() {
    local timeout=$E2E_TIMEOUT
    if [ "${1:-}" = -t ]; then timeout=$2; shift 2; fi
    local pid=$1 main=$2 found=""
    poll_until -t "$timeout" 'found=$(_e2e_managed_windows "$pid" "$main" | head -n 1); [ -n "$found" ]' ||
        fail "timed out after ${timeout}s waiting for a dialog of process $pid"
    printf '%s\n' "$found"
}

_e2e_managed_windows() {
    local wid
    for wid in $(find_windows --pid "$1"); do
        [ "$wid" != "$2" ] && window_managed "$wid" && printf '%s\n' "$wid"
    done
    return 0
}

# window_managed WID: does the window manager manage the window (it has a WM_STATE; popups,
# menus and tooltips bypass the window manager and have none)?
window_managed() {
    local line
    line=$(xprop -id "$1" -notype WM_STATE 2>/dev/null) || return 1
    [[ $line == *"window state"* ]]
}

# window_visible WID: is the window mapped and viewable?
window_visible() {
    local info
    info=$(LC_ALL=C xwininfo -id "$1" 2>/dev/null) || return 1
    [[ $info == *"Map State: IsViewable"* ]]
}

# wait_window_gone [-t SECONDS] WID: wait until the window is destroyed or hidden.
wait_window_gone() {
    local args=()
    if [ "${1:-}" = -t ]; then args=(-t "$2"); shift 2; fi
    wait_until "${args[@]}" "! window_visible $1" "window $1 to disappear"
}

# window_geometry WID: "X Y WIDTH HEIGHT" of the client area, X and Y on the screen.
window_geometry() {
    local info
    info=$(LC_ALL=C xwininfo -id "$1" 2>/dev/null) || fail "window_geometry: no window $1"
    awk '/Absolute upper-left X:/{x=$NF} /Absolute upper-left Y:/{y=$NF}
         /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print x, y, w, h}' <<<"$info"
}

# window_size WID: "WIDTHxHEIGHT" of the client area.
window_size() {
    local geometry
    geometry=$(window_geometry "$1")
    read -r _ _ w h <<<"$geometry"
    printf '%sx%s\n' "$w" "$h"
}

# frame_extents WID: "LEFT RIGHT TOP BOTTOM" of the window manager's frame.
frame_extents() {
    local line
    line=$(xprop -id "$1" -notype _NET_FRAME_EXTENTS 2>/dev/null) || return 1
    [[ $line == *' = '* ]] || return 1
    line=${line#*= }
    printf '%s\n' "${line//,/}"
}

# An atom-list property as names without PREFIX, one line, space-separated.
_e2e_atoms() {
    local wid=$1 property=$2 prefix=$3 line
    line=$(xprop -id "$wid" -notype "$property" 2>/dev/null) || return 1
    [[ $line == *' = '* ]] || return 0
    line=${line#*= }
    line=${line//,/}
    line=${line//$prefix/}
    printf '%s\n' "$line"
}

# window_allowed_actions WID: what the window manager offers (_NET_WM_ALLOWED_ACTIONS without
# its prefix): e.g. "CHANGE_DESKTOP SHADE CLOSE MOVE MINIMIZE RESIZE MAXIMIZE_HORZ ...".
window_allowed_actions() { _e2e_atoms "$1" _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_; }

# window_allows WID ACTION: is ACTION (e.g. MINIMIZE, MAXIMIZE_HORZ, CLOSE) allowed?
window_allows() { [[ " $(window_allowed_actions "$1") " == *" $2 "* ]]; }

# window_type WID: _NET_WM_WINDOW_TYPE without its prefix (NORMAL, DIALOG, ...).
window_type() { _e2e_atoms "$1" _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_; }

# window_state WID: _NET_WM_STATE without its prefix (MAXIMIZED_VERT, HIDDEN, FOCUSED, ...).
window_state() { _e2e_atoms "$1" _NET_WM_STATE _NET_WM_STATE_; }

# _MOTIF_WM_HINTS as "flags functions decorations" (decimal); absent fields count as "all".
_e2e_motif() {
    local line flags functions decorations
    line=$(xprop -id "$1" -notype _MOTIF_WM_HINTS 2>/dev/null) || return 1
    if [[ $line != *' = '* ]]; then
        printf '0 1 1\n'
        return
    fi
    line=${line#*= }
    IFS=', ' read -r flags functions decorations _ <<<"$line"
    printf '%d %d %d\n' "$flags" "$functions" "$decorations"
}

# Names of the MWM bits set in VALUE, where bit 0 ("all") inverts the rest.
_e2e_mwm_names() {
    local value=$1 present=$2
    shift 2
    local bit=2 name out=()
    for name in "$@"; do
        if [ "$present" = 0 ] || { ((value & 1)) && ! ((value & bit)); } ||
            { ! ((value & 1)) && ((value & bit)); }; then
            out+=("$name")
        fi
        bit=$((bit * 2))
    done
    printf '%s\n' "${out[*]}"
}

# window_mwm_functions WID: what the program allows through _MOTIF_WM_HINTS:
# a subset of "resize move minimize maximize close".
window_mwm_functions() {
    local motif flags functions
    motif=$(_e2e_motif "$1") || return 1
    read -r flags functions _ <<<"$motif"
    _e2e_mwm_names "$functions" $((flags & 1)) resize move minimize maximize close
}

# window_mwm_decorations WID: the decorations the program asks for through _MOTIF_WM_HINTS:
# a subset of "border resizeh title menu minimize maximize".
window_mwm_decorations() {
    local motif flags decorations
    motif=$(_e2e_motif "$1") || return 1
    read -r flags _ decorations <<<"$motif"
    _e2e_mwm_names "$decorations" $((flags & 2)) border resizeh title menu minimize maximize
}

# window_border_icons WID: the title-bar buttons the program asks for, from its _MOTIF_WM_HINTS:
# a subset of "minimize maximize close" (a button needs both its function and, for minimize
# and maximize, its decoration). Openbox draws minimise and maximise whatever the hints say
# (only a fixed size removes maximise): window_allowed_actions tells what it offers.
window_border_icons() {
    local functions decorations name out=()
    functions=" $(window_mwm_functions "$1") "
    decorations=" $(window_mwm_decorations "$1") "
    for name in minimize maximize; do
        [[ $functions == *" $name "* && $decorations == *" $name "* ]] && out+=("$name")
    done
    [[ $functions == *" close "* ]] && out+=(close)
    printf '%s\n' "${out[*]}"
}

# active_window: id of the window manager's active window (_NET_ACTIVE_WINDOW), 0 if none.
active_window() {
    local line
    line=$(xprop -root -notype _NET_ACTIVE_WINDOW 2>/dev/null) || return 1
    [[ $line == *'# 0x'* ]] || { printf '0\n'; return; }
    line=${line##*# 0x}
    printf '%d\n' "$((16#${line%%,*}))"
}

# activate_window WID: ask the window manager to activate WID; wait until it is active.
activate_window() {
    [ "$(active_window)" = "$1" ] && return 0
    window_visible "$1" || fail "activate_window: window $1 is not visible"
    xdotool windowactivate "$1" 2>/dev/null || true
    wait_until "[ \"\$(active_window)\" = $1 ]" "window $1 to become active"
}

# close_window WID: close the window as a person does, with the window manager's Alt+F4
# (openbox sends WM_DELETE_WINDOW: a Qt window gets a closeEvent).
close_window() { press_keys "$1" alt+F4; }

# ---------------------------------------------------------------------------------------------
# Keyboard and mouse (real X input through XTEST, to the window that has the keyboard)

# send_keys KEY...: press keys, X keysym names with modifiers (Return, Escape, Tab, Down, F2,
# ctrl+a, shift+Tab), to whatever has the keyboard now (a popup that grabbed it, say).
send_keys() { xdotool key "$@" || fail "xdotool key $* failed"; }

# press_keys WID KEY...: activate WID, then send_keys.
press_keys() {
    local wid=$1
    shift
    activate_window "$wid"
    send_keys "$@"
}

# Puts every non-ASCII character of TEXT on a key of its own, so that xdotool finds it in the
# keymap. Each key is given one character once and never changed again: xdotool's own way (one
# scratch key, remapped per character) races with the program reading the new keymap and loses
# characters. Keys come from those without symbols or with XF86 media symbols only.
_e2e_map_characters() {
    local LC_ALL=C.UTF-8
    local text=$1 mapfile=$E2E_TMP/keymap i c cp code args=()
    touch "$mapfile"
    local -A mapped=()
    while read -r cp code; do mapped[$cp]=$code; done <"$mapfile"
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        printf -v cp '%04X' "'$c"
        ((16#$cp >= 0x80)) || continue
        [ -n "${mapped[$cp]:-}" ] && continue
        code=$(_e2e_spare_key) || fail "type_text: no free keys left for '$c'"
        mapped[$cp]=$code
        printf '%s %s\n' "$cp" "$code" >>"$mapfile"
        args+=(-e "keycode $code = U$cp U$cp")
    done
    [ ${#args[@]} -eq 0 ] || xmodmap "${args[@]}" || fail "xmodmap failed for '$text'"
}

# _e2e_spare_key: a key nothing is on yet, taken for good (prints its keycode).
_e2e_spare_key() {
    local slotfile=$E2E_TMP/keyslots code
    if [ ! -f "$slotfile" ]; then
        xmodmap -pke | awk '{ok = 1; for (i = 4; i <= NF; i++) if ($i !~ /^XF86/ && $i != "NoSymbol") ok = 0;
                             if (ok) print $2}' >"$slotfile"
    fi
    code=$(head -n 1 "$slotfile")
    [ -n "$code" ] || return 1
    sed -i 1d "$slotfile"
    echo "$code"
}

# map_keysyms NAME...: put each X keysym the keymap lacks (Zenkaku_Hankaku, say) on a spare key
# of its own for the rest of the session, as type_keys does for characters, so that send_keys
# finds it there and xdotool does not remap its scratch key for it (which the program may read
# back already undone: the key then comes without its symbol).
map_keysyms() {
    local name code args=()
    for name in "$@"; do
        xmodmap -pke | grep -w -- "$name" >/dev/null && continue
        code=$(_e2e_spare_key) || fail "map_keysyms: no free keys left for $name"
        args+=(-e "keycode $code = $name $name")
    done
    [ ${#args[@]} -eq 0 ] || xmodmap "${args[@]}" || fail "xmodmap failed for $*"
}

# type_keys TEXT: type TEXT (any Unicode; \n is Return) to whatever has the keyboard now.
type_keys() {
    _e2e_map_characters "$1"
    xdotool type -- "$1" || fail "xdotool type failed"
}

# type_text WID TEXT: activate WID, then type_keys TEXT.
type_text() {
    activate_window "$1"
    type_keys "$2"
}

# Screen coordinates of the client point X Y of WID.
_e2e_screen_point() {
    local geometry wx wy
    geometry=$(window_geometry "$1")
    read -r wx wy _ <<<"$geometry"
    printf '%s %s\n' "$((wx + $2))" "$((wy + $3))"
}

# click_at WID X Y [BUTTON] [COUNT]: move the pointer to the client point X Y of WID and click
# BUTTON (1 left, 2 middle, 3 right; default 1) COUNT times (default 1; 2 is a double click).
click_at() {
    local point sx sy
    point=$(_e2e_screen_point "$1" "$2" "$3")
    read -r sx sy <<<"$point"
    xdotool mousemove "$sx" "$sy" click --repeat "${5:-1}" "${4:-1}" || fail "xdotool click failed"
}

# move_mouse WID X Y: move the pointer to the client point X Y of WID.
move_mouse() {
    local point sx sy
    point=$(_e2e_screen_point "$1" "$2" "$3")
    read -r sx sy <<<"$point"
    xdotool mousemove "$sx" "$sy" || fail "xdotool mousemove failed"
}

# drag WID X1 Y1 X2 Y2: press the left button at one client point, move, release at the other.
drag() {
    local from to
    from=$(_e2e_screen_point "$1" "$2" "$3")
    to=$(_e2e_screen_point "$1" "$4" "$5")
    # shellcheck disable=SC2086
    xdotool mousemove $from mousedown 1 mousemove $to mouseup 1 || fail "xdotool drag failed"
}

# scroll_at WID X Y up|down [STEPS]: turn the wheel over the client point X Y of WID.
scroll_at() {
    local button
    case $4 in
        up) button=4 ;;
        down) button=5 ;;
        *) fail "scroll_at: direction must be up or down, not '$4'" ;;
    esac
    click_at "$1" "$2" "$3" "$button" "${5:-1}"
}

# ---------------------------------------------------------------------------------------------
# Screenshots and pixels

# screenshot NAME [WID]: save the screen (or the client area of WID, as it shows on the screen)
# as NAME.png in the artifacts folder; prints the file's path.
screenshot() {
    local file=$E2E_ARTIFACTS/$1.png
    if [ $# -ge 2 ]; then
        local geometry x y w h
        geometry=$(window_geometry "$2")
        read -r x y w h <<<"$geometry"
        import -window root -crop "${w}x${h}+${x}+${y}" +repage "$file" ||
            fail "screenshot of window $2 failed"
    else
        import -window root "$file" || fail "screenshot failed"
    fi
    printf '%s\n' "$file"
}

# pixel_at FILE X Y: the colour of a pixel of an image as #RRGGBB.
pixel_at() {
    local out
    out=$("$E2E_CONVERT" "$1" -crop "1x1+$2+$3" +repage -depth 8 -format '#%[hex:p{0,0}]' info:) ||
        fail "pixel_at: cannot read $1"
    printf '%s\n' "${out:0:7}"
}

# screen_pixel X Y: the colour of the screen at X Y as #RRGGBB.
screen_pixel() {
    local file=$E2E_TMP/pixel.png
    import -window root -crop "1x1+$1+$2" +repage "$file" || fail "screen_pixel: import failed"
    pixel_at "$file" 0 0
}

# window_pixel WID X Y: the colour at the client point X Y of WID as #RRGGBB.
window_pixel() {
    local point
    point=$(_e2e_screen_point "$1" "$2" "$3")
    # shellcheck disable=SC2086
    screen_pixel $point
}

# png_info FILE: "WIDTH HEIGHT COLOURS" of a valid PNG file; fails for anything else.
png_info() {
    local out
    out=$(identify -format '%m %w %h %k\n' "$1" 2>/dev/null) || fail "png_info: $1 is not an image"
    [[ $out == PNG\ * ]] || fail "png_info: $1 is not a PNG ($out)"
    printf '%s\n' "${out#PNG }"
}

# ---------------------------------------------------------------------------------------------
# Database

# use_sample_db SOURCE: copy the sample database into the work folder (E2E_DB) and point the
# DBDEMOS alias at the copy (use_aliases DBDEMOS=$E2E_DB).
use_sample_db() {
    [ -f "$1" ] || fail "use_sample_db: no database at '$1'"
    E2E_DB=$E2E_WORK/dbdemos.sqlite
    cp "$1" "$E2E_DB"
    use_aliases "DBDEMOS=$E2E_DB"
}

# write_aliases FILE [ALIAS=PATH...]: write an aliases INI file, one [ALIAS] section with
# Path=PATH for each argument (none: a file without aliases).
write_aliases() {
    local file=$1 arg
    shift
    : >"$file"
    for arg in "$@"; do
        [[ $arg == ?*=* ]] || fail "write_aliases: '$arg' is not ALIAS=PATH"
        [[ ${arg#*=} != *[,\;\"\\]* ]] || fail "write_aliases: path '${arg#*=}' needs quoting"
        printf '[%s]\nPath=%s\n\n' "${arg%%=*}" "${arg#*=}" >>"$file"
    done
}

# use_aliases [ALIAS=PATH...]: write the work folder's aliases.ini and export DATABASE_ALIASES.
#   use_aliases OTHER=/some/file.sqlite                 DBDEMOS undefined
#   use_aliases DBDEMOS="$E2E_WORK/missing.sqlite"      DBDEMOS leads to a missing file
use_aliases() {
    write_aliases "$E2E_WORK/aliases.ini" "$@"
    export DATABASE_ALIASES=$E2E_WORK/aliases.ini
}

_e2e_need_db() { [ -f "$1" ] || fail "no database file '$1'"; }

# db_query DB SQL: run SQL read-only; prints the rows, columns separated by '|'.
db_query() {
    _e2e_need_db "$1"
    sqlite3 -batch -bail -readonly -cmd '.timeout 2000' "$1" "$2" || fail "db_query failed: $2"
}

# db_exec DB SQL: run SQL that changes the database (test set-up).
db_exec() {
    _e2e_need_db "$1"
    sqlite3 -batch -bail -cmd '.timeout 2000' "$1" "$2" || fail "db_exec failed: $2"
}

# db_dump DB FILE: the database as SQL text (sqlite3 .dump) into FILE.
db_dump() {
    _e2e_need_db "$1"
    sqlite3 -batch -bail -readonly -cmd '.timeout 2000' "$1" .dump >"$2" || fail "db_dump of $1 failed"
}

# dumps_equal A B: are two dumps the same byte for byte?
dumps_equal() { cmp -s "$1" "$2"; }

# expect_same_dump A B WHAT: fail with the first differences unless the dumps are equal.
expect_same_dump() {
    dumps_equal "$1" "$2" && return 0
    fail "$3: the dumps differ: $(diff "$1" "$2" | head -n 20)"
}

# db_write_lockers DB: the processes holding DB's write lock (SQLite's RESERVED byte, taken by
# a transaction's first write and kept to its end), one PID a line, read from /proc/locks
# without touching the database.
db_write_lockers() {
    _e2e_need_db "$1"
    local inode
    inode=$(stat -c %i "$1")
    awk -v ino=":$inode" '$2 == "POSIX" && $4 == "WRITE" && $7 == 1073741825 &&
        substr($6, length($6) - length(ino) + 1) == ino { print $5 }' /proc/locks
}

# db_is_locked DB: does another connection hold a write lock (its transaction has written)?
db_is_locked() {
    _e2e_need_db "$1"
    local out
    if out=$(sqlite3 -batch -cmd '.timeout 200' "$1" 'BEGIN IMMEDIATE; ROLLBACK;' 2>&1); then
        return 1
    fi
    [[ $out == *"database is locked"* ]] || fail "db_is_locked: sqlite3 failed: $out"
}

# ---- a database server -------------------------------------------------------------------------
# A throwaway PostgreSQL cluster of the test's own (tests/support/pg_cluster.sh), stopped at exit.

_E2E_PG_CLUSTER="$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)/pg_cluster.sh"

# skip REASON: the test cannot run here; CTest reports it skipped (exit 77), with the reason.
skip() {
    _e2e_say "SKIP: $E2E_TEST_NAME: $*"
    exit 77
}

# start_pg_cluster: start the cluster (skip when the server is not installed); sets E2E_PG to
# its folder. libpq reads no password or service file of the user's.
start_pg_cluster() {
    local why
    why=$(bash "$_E2E_PG_CLUSTER" available) || skip "no PostgreSQL server for the test: $why"
    E2E_PG=$(PG_CLUSTER_OWNER=$$ bash "$_E2E_PG_CLUSTER" start) || fail "the test cluster did not start"
    on_cleanup bash "$_E2E_PG_CLUSTER" stop "$E2E_PG"
    export PGPASSFILE=$E2E_WORK/no-pgpass PGSERVICEFILE=$E2E_WORK/no-pg-service
    unset PGHOST PGPORT PGDATABASE PGUSER PGPASSWORD PGSERVICE
}

# pg_load_sample DB: create database DB holding the sample's customer table.
pg_load_sample() { bash "$_E2E_PG_CLUSTER" load-sample "$E2E_PG" "$1" "$_E2E_SAMPLE_SQL"; }
_E2E_SAMPLE_SQL="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../data" && pwd)/dbdemos.sql"

# pg_query DB SQL: rows as a|b, from a connection of the test's own.
pg_query() { bash "$_E2E_PG_CLUSTER" psql "$E2E_PG" "$1" "$2" || fail "pg_query failed: $2"; }

# use_server_alias [KEY=VALUE...]: DBDEMOS leads to the cluster (Host, Port, Database customers,
# User custlist), the keys given added or replacing those.
use_server_alias() {
    local arg
    {
        printf '[DBDEMOS]\nDriver=PostgreSQL\n'
        declare -A keys=([Host]=$E2E_PG [Port]=$(bash "$_E2E_PG_CLUSTER" port "$E2E_PG") [Database]=customers [User]=custlist)
        for arg in "$@"; do keys[${arg%%=*}]=${arg#*=}; done
        for arg in "${!keys[@]}"; do [ -z "${keys[$arg]}" ] || printf '%s=%s\n' "$arg" "${keys[$arg]}"; done
    } >"$E2E_WORK/aliases.ini"
    export DATABASE_ALIASES=$E2E_WORK/aliases.ini
}

# pg_writers: the program's connections whose transaction has written (holds a transaction id).
pg_writers() {
    pg_query postgres "select count(*) from pg_stat_activity
                       where application_name = 'custlist' and backend_xid is not null"
}
# pg_sessions: the program's connections to the server.
pg_sessions() {
    pg_query postgres "select count(*) from pg_stat_activity where application_name = 'custlist'"
}
# pg_row_locked TABLE KEYCOLUMN VALUE: another transaction holds the row (it has written it and
# not ended), as a NOWAIT lock from the test's connection finds.
pg_row_locked() {
    ! bash "$_E2E_PG_CLUSTER" psql "$E2E_PG" customers \
        "select 1 from $1 where $2 = $3 for update nowait" >/dev/null 2>&1
}
