#!/usr/bin/env bash
# A later start on X11 brings the running window to the front with its launch's time (run
# inside on_xvfb.sh): the real program with a form, another window over it that the person
# clicked into, then a launch announced as a launcher does (DESKTOP_STARTUP_ID with _TIME) and
# a second start with another file. The file opens in the running window, the window manager
# was asked to activate it with the launch's time (not the older time of the program's last
# event, which a window manager that guards the focus refuses), the window has the focus, and
# the launch's feedback was ended ("remove").
# Usage: x11_hand_over_test.sh QUENDAL ZRGTOOL SAMPLE_JSON TEMPLATE
set -euo pipefail
quendal=$(realpath "$1") zrgtool=$2 sample=$3 template=$4
here=$(dirname "$(realpath "$0")")

if ! /usr/bin/python3 -c 'import Xlib' 2>/dev/null; then
    echo "SKIP: python3-xlib is not installed (scripts/bootstrap installs it)"
    exit 77
fi
work=$(mktemp -d /tmp/quendal-x11-hand-over-XXXXXX)
app=
other=
watcher=
. "$here/../support/stop_process.sh"
cleanup() {
    stop "$other"
    stop "$app"
    stop "$watcher"
    rm -rf "$work"
}
trap 'rc=$?; cleanup; exit $rc' EXIT
fail() {
    echo "FAIL: $*" >&2
    cat "$work/x11.log" "$work/quendal.log" >&2 2>/dev/null || true
    exit 1
}
. "$here/../support/x11_wait.sh"
log_has() { grep -qxF "$1" "$work/x11.log"; }
caption="Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"

cp "$template" "$work/form_au.def"
"$zrgtool" create "$sample" -o "$work/first.zrg" >/dev/null
cp "$work/first.zrg" "$work/second.zrg"
unset XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID

"$here/x11_startup.py" watch "$work/x11.log" &
watcher=$!
until_true 20 "the watcher did not start" log_has watching

(cd "$work" && exec "$quendal" first.zrg) >>"$work/quendal.log" 2>&1 &
app=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" | head -n1)
[ -n "$window" ] || fail "no window came up"
until_true 20 "the title does not name first.zrg" title_is "$window" "first.zrg - $caption"

# Another window over it, clicked into as a person would.
xmessage -geometry 600x400+0+0 "another window" >/dev/null 2>&1 &
other=$!
over=$(timeout 30 xdotool search --sync --onlyvisible --classname xmessage | head -n1)
[ -n "$over" ] || fail "the other window did not come up"
xdotool mousemove --window "$over" 300 200 click 1
until_true 20 "the other window did not take the focus" active_is "$over"

time=$("$here/x11_startup.py" time)
id="quendal-test-$$_TIME$time"
"$here/x11_startup.py" launch "$id"
(cd "$work" && DESKTOP_STARTUP_ID=$id exec "$quendal" second.zrg) >>"$work/quendal.log" 2>&1 ||
    fail "the second start did not hand over"

until_true 30 "the running window did not open second.zrg" title_is "$window" "second.zrg - $caption"
until_true 20 "the launch was not ended" log_has "startup remove: ID=$id"
until_true 20 "no activation with the launch's time" log_has "active $window 1 $time"
until_true 20 "the running window did not come to the front" active_is "$window"
[ "$(xdotool search --onlyvisible --pid "$app" | wc -l)" -eq 1 ] || fail "a second window opened"
echo "x11_hand_over_test.sh: second.zrg opened in the running window, activated with the launch's time"
