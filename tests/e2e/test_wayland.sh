#!/usr/bin/env bash
# On a Wayland desktop (weston, its X11 back end nested in the test's display, which gives real
# input) the program runs through XWayland when no platform is chosen, and the State pick list
# keeps its place there: near the output's bottom it opens upward with its five rows shown, at
# the output's right edge it ends at the edge; a choice posts, and the stored table is unchanged
# after the run. The output (240x220) is smaller than the window; weston centres the window on
# it, and the State column crosses the right edge.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1
command -v weston >/dev/null || skip "weston is not installed (tools/setup installs it)"
command -v Xwayland >/dev/null || skip "Xwayland is not installed (tools/setup installs it)"
# Without Qt's wayland platform a Wayland session would run through X11 anyway.
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
    skip "Qt's wayland platform is not installed (tools/setup installs qt6-wayland)"
start_display
use_sample_db "$2"
db_dump "$E2E_DB" "$E2E_WORK/before.sql"

output_w=240 output_h=220
# No panel, no on-screen keyboard; XWayland for X clients.
printf '[core]\nxwayland=true\nidle-time=0\n[input-method]\npath=/bin/true\n[shell]\npanel-position=none\n' \
    >"$E2E_WORK/weston.ini"
# Weston takes the first free X display from :0 up for XWayland; with_display_range keeps it
# within E2E_DISPLAYS.
start_app --name weston with_display_range weston --backend=x11-backend.so \
    --shell=desktop-shell.so --width=$output_w --height=$output_h --socket=wl-e2e \
    --config="$E2E_WORK/weston.ini"
weston_pid=$APP_PID weston_log=$APP_LOG
wait_until "grep -q 'xserver listening on display' '$weston_log' || ! app_running $weston_pid" \
    "weston offered XWayland"
app_running "$weston_pid" || fail "weston exited: $(tail -n 5 "$weston_log")"
xw=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$weston_log" | head -n 1)
in_display_range "${xw#:}" || fail "weston's XWayland is on $xw, not one of E2E_DISPLAYS=$E2E_DISPLAYS"
tree() { xwininfo -root -tree 2>/dev/null || true; }
wait_until "tree | grep -q 'Weston Compositor'" "weston's output window"
output=$(($(tree | awk '/Weston Compositor/ { print $1; exit }')))

# The program as a Wayland desktop starts it: no QT_QPA_PLATFORM, the session's variables.
start_custlist env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wl-e2e \
    DISPLAY="$xw" "$bin"
# Its window is an X window on XWayland: it runs on Qt's xcb platform there.
on_xw() { DISPLAY=$xw "$@"; }
form_on_xw() { on_xw xdotool search --onlyvisible --pid "$APP_PID" --name '^Form1$' 2>/dev/null | head -n 1; }
wait_until "[ -n \"\$(form_on_xw)\" ]" "the window on XWayland (the program runs through it)"
form=$(form_on_xw)
popup_on_xw() {
    local w
    for w in $(on_xw xdotool search --onlyvisible --pid "$APP_PID" '' 2>/dev/null); do
        [ "$w" = "$form" ] && continue
        on_xw xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && { echo "$w"; return 0; }
    done
    return 0
}
xw_geometry() { DISPLAY=$xw window_geometry "$1"; }
row_mid() { echo $((22 + 17 + 8 + 17 * ($1 - 1))); }   # client y of the middle of record row N

activate_window "$output"
note "window on XWayland: $(xw_geometry "$form")"
# The list is placed from where the window is as it opens, and weston may still move the window
# after it is mapped: the window's top is read beside the list's place each time.
client_top() { read -r _ cy _ _ <<<"$(xw_geometry "$form")"; }

# ---- Record 6 (its State cell near the output's bottom and across its right edge).
send_keys Right Right Down Down Down Down Down Return
send_keys Return
wait_until "[ -n \"\$(popup_on_xw)\" ]" "the list opened on record 6"
read -r px py pw ph <<<"$(xw_geometry "$(popup_on_xw)")"
client_top
screenshot list-upward >/dev/null
note "list at $px,$py ${pw}x$ph; window client top $cy; output ${output_w}x$output_h"
expect_eq "$((px + pw))" "$output_w" "the list's right edge on the output's"
[ "$py" -ge 0 ] && [ $((py + ph)) -le $output_h ] || fail "the list is not all inside the output"
bottom=$((cy + $(row_mid 6)))
[ $((py + ph)) -le $((bottom + 9)) ] && [ $((py + ph)) -ge $((bottom - 9)) ] ||
    fail "the list did not open upward from record 6's row (bottom $((py + ph)), row at $bottom)"
upward_h=$ph

# ---- A choice posts inside the run's transaction.
send_keys Down Return
wait_until "[ -z \"\$(popup_on_xw)\" ]" "the list closed after the choice"
wait_until "db_is_locked '$E2E_DB'" "the choice was posted inside the transaction"

# ---- Record 1: room below, so the list opens beneath, still ending at the right edge.
send_keys Up Up Up Up Up Return
send_keys Return
wait_until "[ -n \"\$(popup_on_xw)\" ]" "the list opened on record 1"
read -r px py pw ph <<<"$(xw_geometry "$(popup_on_xw)")"
client_top
expect_eq "$((px + pw))" "$output_w" "the list's right edge on the output's (record 1)"
expect_eq "$ph" "$upward_h" "the list's height beneath and upward (five entries, all shown)"
[ "$py" -ge $((cy + $(row_mid 1))) ] || fail "the list did not open beneath record 1 ($py)"
send_keys Escape
wait_until "[ -z \"\$(popup_on_xw)\" ]" "the list closed on Esc"
send_keys Escape

stop_app "$APP_PID"
db_dump "$E2E_DB" "$E2E_WORK/after.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" "the stored table after the run"
pass "weston: through XWayland the list opens upward near the bottom and ends at the right edge"
