#!/usr/bin/env bash
# A later start on Wayland brings the running window to the front: a headless sway
# (focus_on_window_activation focus) as an ordinary user, the real program on Qt's wayland
# plugin, a terminal (foot, floating like the form window) over it, then a second start with a file and the activation token a
# launcher gets from the compositor. The file opens in the running window, that window has the
# focus (read from sway's tree), and it activated itself with that very token (its Wayland log).
# Exits 77 (skipped) with the reason where sway cannot start.
# wayland_hand_over_test.sh QUENDAL ZRGTOOL SAMPLE_JSON TEMPLATE
set -euo pipefail

skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "FAIL: $*"
    grim "$work/failed.png" 2>/dev/null && echo "screen: $work/failed.png"
    tail -n 5 "$work/quendal.log" "$work/sway.log" "$work/foot.log" 2>/dev/null
    exit 1
}
# Polls a condition (a command) for up to 20 s, or $limit tenths of a second.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 1 "${limit:-200}"); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what"
}

[ -n "${QUENDAL_WAYLAND_TRACE:-}" ] && set -x
here=$(dirname "$(realpath "$0")")
if [ "${1:-}" = "--inside" ]; then
    work=$2
    sway=
    pids=()
    cleanup() {
        for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
        [ -n "$sway" ] && kill "$sway" 2>/dev/null
        true
    }
    trap cleanup EXIT
    printf '%s\n' 'output HEADLESS-1 resolution 1280x800' 'focus_on_window_activation focus' \
        'for_window [app_id="foot"] floating enable' >"$work/sway.config"
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
    sway=$!
    for _ in $(seq 1 100); do
        ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock >/dev/null 2>&1 && break
        kill -0 "$sway" 2>/dev/null || break
        sleep 0.1
    done
    SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n1) ||
        skip "sway does not start: $(tail -n 3 "$work/sway.log")"
    [ -n "$SWAYSOCK" ] || skip "sway does not start: $(tail -n 3 "$work/sway.log")"
    WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | head -n1)
    export SWAYSOCK WAYLAND_DISPLAY QT_QPA_PLATFORM=wayland
    unset DISPLAY

    # The app_id of the window that has the focus.
    focused() {
        swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("focused"):
        print(node.get("app_id") or node.get("name") or "")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
    }
    focus_is() { [ "$(focused)" = "$1" ]; }
    has_window() {
        swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("app_id") == sys.argv[1]:
        sys.exit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin)); sys.exit(1)' "$1"
    }
    title_has() {
        swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("app_id") == "quendal" and sys.argv[1] in (node.get("name") or ""):
        sys.exit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin)); sys.exit(1)' "$1"
    }

    cd "$work/elsewhere"
    WAYLAND_DEBUG=client "$work/bin/quendal" >"$work/quendal.log" 2>&1 &
    pids+=($!)
    wait_for "the form window did not take the focus" focus_is quendal
    # The terminal refuses to start in a locale the machine lacks; C.UTF-8 is always there.
    # It runs a command of its own: the test's user may have no login shell (nologin), and
    # without SHELL the terminal would run that one and close at once.
    LC_ALL=C.UTF-8 foot sleep 600 >"$work/foot.log" 2>&1 &
    foot_pid=$!
    pids+=($foot_pid)
    terminal_up() {
        kill -0 "$foot_pid" 2>/dev/null || fail "the terminal ended at its start"
        has_window foot
    }
    # A loaded machine may take its time over the terminal's first start; how the terminal
    # comes to the front is not what is tested, so it is given the focus if need be.
    limit=600 wait_for "the terminal did not open its window" terminal_up
    focus_is foot || swaymsg '[app_id="foot"] focus' >/dev/null
    wait_for "the terminal did not take the focus" focus_is foot
    [ -n "${QUENDAL_SCREENSHOTS:-}" ] && grim "$QUENDAL_SCREENSHOTS/wayland-before.png"

    token=$(timeout 10 python3 "$here/activation_token.py" quendal) ||
        fail "the compositor gave no activation token"
    XDG_ACTIVATION_TOKEN=$token "$work/bin/quendal" ../form/sample.zrg ||
        fail "the later start did not hand its file over"
    wait_for "the running window did not open the file" title_has sample.zrg
    wait_for "the running window did not come to the front" focus_is quendal
    [ -n "${QUENDAL_SCREENSHOTS:-}" ] && grim "$QUENDAL_SCREENSHOTS/wayland-after.png"
    grep -q "xdg_activation_v1@[0-9]*\.activate(\"$token\"" "$work/quendal.log" ||
        fail "the running window did not activate with the later start's token"
    echo "1 passed, 0 failed"
    exit 0
fi

for tool in sway swaymsg foot grim python3 setpriv; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/bootstrap installs it)"
done
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    skip "Qt's wayland plugin (qt6-wayland) is not installed"
quendal=$(realpath "$1") zrgtool=$(realpath "$2") sample=$(realpath "$3") template=$(realpath "$4")
user=65534
work=$(mktemp -d /tmp/quendal-wayland-XXXXXX)
cleanup() { [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/form" "$work/elsewhere" "$work/bin" "$work/run" "$work/home"
chmod 700 "$work/run"
# A copy of its own: the ini file beside the executable stays in the test's folder.
cp "$quendal" "$work/bin/quendal"
# The user the test becomes may not reach the source tree (a clone in a private folder): it
# runs copies from the test's own folder.
cp "$0" "$work/bin/wayland_hand_over_test.sh"
cp "$here/activation_token.py" "$work/bin/activation_token.py"
"$zrgtool" create "$sample" -o "$work/form/sample.zrg" >/dev/null
cp "$template" "$work/elsewhere/form_au.def"
if [ "$(id -u)" -eq 0 ]; then
    chown -R "$user:$user" "$work"
    as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups)
else
    as_user=()
fi
"${as_user[@]}" env -u WAYLAND_DISPLAY -u SWAYSOCK -u XDG_ACTIVATION_TOKEN \
    HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" \
    "$work/bin/wayland_hand_over_test.sh" --inside "$work"
