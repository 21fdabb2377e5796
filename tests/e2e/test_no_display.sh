#!/usr/bin/env bash
# Started where no display can be opened, the program says so in one Japanese line on standard
# error, naming what to set, and exits with status 1: no abort, no core dump. A table of cases:
# the environment (besides HOME and XDG_RUNTIME_DIR), then what the line names.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bin=$1

# A display number without a server: the last free one of E2E_DISPLAYS when set.
if [ -n "${E2E_DISPLAYS:-}" ]; then
    range=$(_e2e_display_range "$E2E_DISPLAYS") ||
        fail "E2E_DISPLAYS must be FIRST-LAST or one display number, not '$E2E_DISPLAYS'"
    read -r first n <<<"$range"
    while ((n >= first)) && { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; }; do
        n=$((n - 1))
    done
    ((n >= first)) || fail "no display of E2E_DISPLAYS=$E2E_DISPLAYS is free"
else
    n=4711
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
fi

cases=(
    "|ディスプレイが設定されていません"
    "DISPLAY=:$n|ディスプレイ DISPLAY=:$n に接続できません"
    "QT_QPA_PLATFORM=xcb|ディスプレイが設定されていません"
    "QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-gone|ディスプレイ WAYLAND_DISPLAY=wayland-gone に接続できません"
    "XDG_SESSION_TYPE=wayland DISPLAY=:$n WAYLAND_DISPLAY=wayland-gone|DISPLAY=:$n、WAYLAND_DISPLAY=wayland-gone に接続できません"
)
what_to_set="DISPLAY（X11）または WAYLAND_DISPLAY（Wayland）"

# Runs the program in a clean environment with ENV (words), in a folder of its own where a core
# dump would land; sets out, err, status.
run_without_display() {
    local dir=$1
    shift
    mkdir -p "$dir"
    status=0
    (cd "$dir" && ulimit -c unlimited &&
        timeout 20 env -i HOME="$E2E_TMP" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" "$@" "$bin" \
            >"$dir/stdout" 2>"$dir/stderr") || status=$?
    out=$(cat "$dir/stdout")
    err=$(cat "$dir/stderr")
    cp "$dir/stderr" "$E2E_ARTIFACTS/$(basename "$dir").stderr"
    [ -z "$(find "$dir" -name 'core*')" ] || fail "${*:-no variables}: a core dump"
}

i=0
for entry in "${cases[@]}"; do
    i=$((i + 1))
    vars=${entry%%|*} expected=${entry#*|}
    # shellcheck disable=SC2086  # the variables are words
    run_without_display "$E2E_WORK/case-$i" $vars
    what="case $i (${vars:-no variables})"
    expect_eq "$status" 1 "$what: exit status"
    expect_eq "$out" "" "$what: standard output"
    expect_eq "$(printf '%s\n' "$err" | wc -l)" 1 "$what: lines on standard error"
    [[ $err == "custlist: ウィンドウを開けません。"* ]] || fail "$what: the line is '$err'"
    [[ $err == *"$expected"* ]] || fail "$what: '$expected' not in '$err'"
    [[ $err == *"$what_to_set"* ]] || fail "$what: what to set is not in '$err'"
done

# A platform Qt cannot start after all: Qt says why, the program's line ends it, no abort.
run_without_display "$E2E_WORK/unknown-platform" QT_QPA_PLATFORM=nowhere
expect_eq "$status" 1 "unknown platform: exit status"
last=$(printf '%s\n' "$err" | tail -n 1)
[[ $last == "custlist: ウィンドウを開けません。ウィンドウシステム（nowhere）を開始できませんでした。"* ]] ||
    fail "unknown platform: the last line is '$last'"
pass "$((i + 1)) environments without a display: one Japanese line, exit status 1, no core"
