# shellcheck shell=bash
# Input methods for the end-to-end tests: ibus with the mozc engine on the test's display, and
# the program run where they reach it. Mozc refuses to run as root, so the input method and the
# program run as an unprivileged user of their own, which this file creates when it is missing
# (CI runs as root on a fresh machine). Source it after lib.sh and after start_display:
#
#     source "$(dirname "${BASH_SOURCE[0]}")/input_method.sh"
#     start_input_method                   # ibus-daemon with mozc-jp as the engine
#     start_input_method xkb:de::deu       # ... or another of ibus's engines
#     start_custlist_with_input_method "$1"
#
# Fcitx5 with its mozc input method instead (Qt's fcitx input context): start_fcitx5_mozc, or
# start_mozc, which starts whichever IM_FRAMEWORK names (ibus, the default, or fcitx5); the
# helpers below (wait_input_context, im_input_mode, start_custlist_with_input_method) follow it.
#
# The dead keys need no input method daemon (Qt's own compose table), only the helpers at the
# end, which read the Company column back as pictures.
# Each test gets a private home for that user (ibus's and mozc's settings start fresh), its own
# session bus and ibus address; at exit everything started for it is stopped, the servers that
# mozc detaches from its engine included (found by that private home, never by name).
# A machine where this cannot be done (not root and no such user, the packages missing) skips
# the test with the reason (lib.sh's skip).

IM_USER=${E2E_IM_USER:-custlist-im}
IM_HOME=$E2E_TMP/im-home
IM_RUN=()   # the command prefix that runs a program as IM_USER in the private session
IM_FRAMEWORK=${IM_FRAMEWORK:-ibus}

_im_user() {
    id -u "$IM_USER" >/dev/null 2>&1 && return 0
    [ "$(id -u)" -eq 0 ] || skip "no user $IM_USER, and creating one needs root"
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
        "$IM_USER" 2>/dev/null || id -u "$IM_USER" >/dev/null 2>&1 ||
        fail "cannot create the user $IM_USER"
}

# Every process of IM_USER whose environment names this test's private home.
_im_processes() {
    local pid
    for pid in $(pgrep -u "$IM_USER" 2>/dev/null); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "HOME=$IM_HOME" && echo "$pid"
    done
    return 0
}

_im_stop() {
    local pids
    pids=$(_im_processes)
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    kill -TERM $pids 2>/dev/null
    poll_until -t 3 "[ -z \"\$(_im_processes)\" ]" && return 0
    # shellcheck disable=SC2046
    kill -KILL $(_im_processes) 2>/dev/null
    return 0
}

# _im_session: IM_USER's private home and session bus, IM_RUN to run programs there.
_im_session() {
    _im_user
    mkdir -p "$IM_HOME/runtime" "$IM_HOME/.config"
    chmod 700 "$IM_HOME/runtime"
    [ -z "${IM_PROFILE:-}" ] || cp -r "$IM_PROFILE/." "$IM_HOME/.config/"
    chown -R "$IM_USER:" "$IM_HOME"
    chmod 711 "$E2E_TMP"   # IM_USER reaches its home, nothing else of the folder
    on_cleanup _im_stop
    IM_RUN=(setpriv --reuid="$IM_USER" --regid="$IM_USER" --clear-groups
            env HOME="$IM_HOME" XDG_CONFIG_HOME="$IM_HOME/.config" XDG_CACHE_HOME="$IM_HOME/.cache"
            XDG_RUNTIME_DIR="$IM_HOME/runtime" DISPLAY="$DISPLAY"
            DBUS_SESSION_BUS_ADDRESS="unix:path=$IM_HOME/bus"
            IBUS_ADDRESS="unix:path=$IM_HOME/ibus")
    start_app --name dbus "${IM_RUN[@]}" dbus-daemon --session --nofork --nopidfile \
        --address="unix:path=$IM_HOME/bus"
    wait_until "[ -S '$IM_HOME/bus' ]" "the input method's session bus started"
}

# start_mozc: mozc through IM_FRAMEWORK (ibus, the default, or fcitx5).
start_mozc() {
    case ${IM_FRAMEWORK:-ibus} in
    ibus) start_input_method mozc-jp ;;
    fcitx5) start_fcitx5_mozc ;;
    *) fail "start_mozc: no input method framework '$IM_FRAMEWORK'" ;;
    esac
}

# start_fcitx5_mozc: fcitx5 with two input methods, the US keyboard and mozc, as IM_USER. A new
# input context starts on the keyboard; Zenkaku_Hankaku (one of fcitx5's trigger keys) turns
# mozc on, which composes hiragana, and off again.
start_fcitx5_mozc() {
    _e2e_in_test_shell start_fcitx5_mozc
    [ "$E2E_DISPLAY_UP" = 1 ] || fail "start_fcitx5_mozc: start_display first"
    local p
    for p in fcitx5 fcitx5-remote setpriv dbus-daemon dbus-send; do
        command -v "$p" >/dev/null || skip "$p is not installed (tools/setup installs it)"
    done
    for p in fcitx5-mozc fcitx5-frontend-qt6; do   # mozc and Qt 6's fcitx input context
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' ||
            skip "$p is not installed (tools/setup installs it)"
    done
    IM_FRAMEWORK=fcitx5
    IM_PROFILE=$E2E_TMP/fcitx5-profile
    mkdir -p "$IM_PROFILE/fcitx5"
    printf '%s\n' '[Groups/0]' 'Name=Default' 'Default Layout=us' 'DefaultIM=mozc' '' \
        '[Groups/0/Items/0]' 'Name=keyboard-us' 'Layout=' '' \
        '[Groups/0/Items/1]' 'Name=mozc' 'Layout=' '' \
        '[GroupOrder]' '0=Default' >"$IM_PROFILE/fcitx5/profile"
    _im_session
    # Only what the test uses: X, the bus and its front end (Qt's input context talks to it),
    # the keyboard, mozc, the candidate window.
    start_app --name fcitx5 "${IM_RUN[@]}" fcitx5 --disable=all \
        --enable=xcb,dbus,dbusfrontend,keyboard,mozc,classicui
    # Asked only once it owns its name: the session bus would start another fcitx5 for a call.
    wait_until -t 60 "_fcitx5_on_bus" "fcitx5 on its session bus"
    wait_until "\"\${IM_RUN[@]}\" fcitx5-remote -n >/dev/null 2>&1" "fcitx5 answers"
    map_keysyms Zenkaku_Hankaku   # the mode key: not on the test display's keyboard
}

_fcitx5_on_bus() {
    "${IM_RUN[@]}" dbus-send --bus="unix:path=$IM_HOME/bus" --print-reply=literal \
        --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
        string:org.fcitx.Fcitx5 2>/dev/null | grep -q true
}

# _fcitx5_state: fcitx5's state of the focused input context: 0 none focused, 1 on the
# keyboard, 2 on mozc.
_fcitx5_state() { "${IM_RUN[@]}" fcitx5-remote 2>/dev/null; }

# start_input_method [ENGINE]: ibus-daemon (no panel; mozc's candidate window is its own) with
# ENGINE (default mozc-jp) selected, as IM_USER. Mozc starts in direct input; the
# Zenkaku_Hankaku key turns on hiragana, as for a user.
start_input_method() {
    _e2e_in_test_shell start_input_method
    [ "$E2E_DISPLAY_UP" = 1 ] || fail "start_input_method: start_display first"
    local p engine=${1:-mozc-jp}
    for p in ibus-daemon ibus setpriv dbus-daemon dbus-monitor; do
        command -v "$p" >/dev/null || skip "$p is not installed (tools/setup installs it)"
    done
    [ "$engine" != mozc-jp ] || [ -x /usr/lib/ibus-mozc/ibus-engine-mozc ] ||
        skip "ibus-mozc is not installed (tools/setup installs it)"
    IM_FRAMEWORK=ibus
    _im_session
    # The engine's answers may take long on a loaded machine (starting mozc's server, many
    # seconds): ibus waits for them up to a minute, not its usual 15 s, after which it would
    # give the engine up (and pass keys by).
    start_app --name ibus "${IM_RUN[@]}" ibus-daemon --single --panel=disable \
        --emoji-extension=disable --timeout=60000 --address="unix:path=$IM_HOME/ibus"
    wait_until "[ -S '$IM_HOME/ibus' ]" "ibus's bus started"
    # What the engine tells ibus (its input mode among it), read by im_input_mode.
    start_app --name ibus-monitor "${IM_RUN[@]}" dbus-monitor --address "unix:path=$IM_HOME/ibus" \
        "type='signal',interface='org.freedesktop.IBus.Engine'"
    IM_MONITOR_LOG=$APP_LOG
    wait_until "im_ctl list-engine 2>/dev/null | grep -qwF -- '$engine'" "ibus lists the engine $engine"
    im_ctl engine "$engine" >/dev/null 2>&1 || true   # may answer before the engine is up
    wait_until -t 60 "[ \"\$(im_ctl engine 2>/dev/null)\" = '$engine' ]" "ibus runs the engine $engine"
    IM_IDLE_CONTEXT=$(im_focused_context)
    map_keysyms Zenkaku_Hankaku   # the mode key: not on the test display's keyboard
}

# im_focused_context: the input context that has ibus's focus (an object path), or nothing.
im_focused_context() {
    "${IM_RUN[@]}" dbus-send --bus="unix:path=$IM_HOME/ibus" --print-reply=literal \
        --dest=org.freedesktop.IBus /org/freedesktop/IBus \
        org.freedesktop.IBus.CurrentInputContext 2>/dev/null | awk '{print $NF}'
}

# wait_input_context: after the program's window is activated, wait until its input context is
# the focused one: Qt's ibus context connects on its own time, and keys typed before it has
# the focus (the mode key among them) go past the input method.
wait_input_context() {
    if [ "$IM_FRAMEWORK" = fcitx5 ]; then
        # The program is fcitx5's only client: any focused context is its.
        wait_until "[ \"\$(_fcitx5_state)\" -gt 0 ] 2>/dev/null" \
            "the program's input context to have the input method's focus"
        return
    fi
    wait_until "[ -n \"\$(im_focused_context)\" ] && [ \"\$(im_focused_context)\" != '$IM_IDLE_CONTEXT' ]" \
        "the program's input context to have the input method's focus"
}

# im_input_mode: the input mode the engine last reported (mozc: direct, hiragana, ...), or
# nothing before it reported one. With fcitx5: hiragana while mozc is on, direct while the
# keyboard is.
im_input_mode() {
    if [ "$IM_FRAMEWORK" = fcitx5 ]; then
        case $(_fcitx5_state) in 1) echo direct ;; 2) echo hiragana ;; esac
        return 0
    fi
    awk '/string "InputMode"$/ { m = 1; next }
         m && /\.png"$/ { sub(/.*\//, ""); sub(/\.png"$/, ""); mode = $0; m = 0 }
         END { print mode }' "$IM_MONITOR_LOG"
}

# im_ctl ARGS...: the ibus command line tool on this test's daemon.
im_ctl() { "${IM_RUN[@]}" ibus "$@"; }

# start_custlist_with_input_method BIN [ARGS...]: start_custlist as IM_USER, with Qt's ibus (or
# fcitx) input context. The work folder (the database copy, the aliases) becomes IM_USER's.
start_custlist_with_input_method() {
    [ ${#IM_RUN[@]} -gt 0 ] || fail "start_custlist_with_input_method: start_input_method first"
    chown -R "$IM_USER:" "$E2E_WORK"
    start_custlist "${IM_RUN[@]}" QT_IM_MODULE="${IM_FRAMEWORK/fcitx5/fcitx}" QT_QPA_PLATFORM=xcb \
        DATABASE_ALIASES="$DATABASE_ALIASES" "$@"
}

# ---- Reading the Company and CustNo columns back (the window "wid"): cells as pictures. A cell
# given text through an input method must look like the reference cell, record 2, given the same
# text directly.

row_y() { echo $((22 + 17 + 8 + 17 * ($1 - 1))); }   # the middle of record row N
# company_cell N NAME: the picture of record N's Company cell (its text), as a checksum.
company_cell() {
    local shot
    shot=$(screenshot "company-$1-$2" "$wid")
    convert "$shot" -crop "125x12+96+$(($(row_y "$1") - 6))" +repage -format '%#' info:
}
# custno_cell N NAME: the picture of record N's CustNo cell, as a checksum.
custno_cell() {
    local shot
    shot=$(screenshot "custno-$1-$2" "$wid")
    convert "$shot" -crop "72x12+14+$(($(row_y "$1") - 6))" +repage -format '%#' info:
}
# remember_reference_cell: record 2's Company cell before the test gives it its text.
remember_reference_cell() { IM_REFERENCE_BEFORE=$(company_cell 2 original); }
# same_as_reference N NAME: record 2 was given its text and record N's cell shows the same.
same_as_reference() {
    local ref
    ref=$(company_cell 2 reference)
    [ "$ref" != "$IM_REFERENCE_BEFORE" ] && [ "$(company_cell "$1" "$2")" = "$ref" ]
}
