#!/usr/bin/env bash
# The Enter that commits a conversion belongs to the input method, also where Enter means
# something else (run inside on_xvfb.sh): ibus-daemon with the anthy engine in a D-Bus session
# of the test's own, Qt's ibus input context, romaji typed with xdotool, converted with Space,
# committed with Enter
#   - in the form window's comment, where Enter makes a line break: the conversion is there
#     without one (read back from the saved form file through zrgtool show);
#   - in the mail server prompt, which swallows Enter and Esc: the commit reaches the field, the
#     prompt stays open and presses no button (read back from the ini file its OK writes).
# The name field and the mail settings window: tests/app/input_method_test.sh.
# Usage: ime_test.sh QUENDAL ZRGTOOL TEMPLATE SAMPLE_JSON
# Exits 77 (a skip for ctest) with the reason where the input method cannot start.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
    exec dbus-run-session -- "$0" --inside "$@"
fi
shift
[ -n "${QUENDAL_IME_TRACE:-}" ] && set -x
quendal=$1 zrgtool=$2 template=$3 sample=$4

# The anthy engine is a Python program: Debian's python3 with its gi module runs it, whatever
# python3 comes first on the PATH.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH

skip() {
    echo "ime_test.sh: skipped: $*" >&2
    exit 77
}
command -v ibus-daemon >/dev/null || skip "ibus is not installed (scripts/bootstrap installs it)"
[ -e /usr/share/ibus/component/anthy.xml ] || skip "ibus-anthy is not installed"
plugin=$(ls /usr/lib/*/qt6/plugins/platforminputcontexts/libibusplatforminputcontextplugin.so \
    2>/dev/null | head -n1)
[ -n "$plugin" ] || skip "Qt 6's ibus input context (libqt6gui6) is not installed"

work=$(mktemp -d /tmp/quendal-ime-XXXXXX)
daemon=
app=
. "$(dirname "${BASH_SOURCE[0]}")/../../support/stop_process.sh"
cleanup() {
    stop "$app"
    stop "$daemon"
    rm -rf "$work"
}
trap 'rc=$?; cleanup; exit $rc' EXIT

# Anthy starts in its latin mode unless told otherwise.
gsettings set org.freedesktop.ibus.engine.anthy.common input-mode 0 2>/dev/null ||
    skip "the anthy engine's settings cannot be written"
ibus-daemon --panel=disable --emoji-extension=disable >"$work/ibus.log" 2>&1 &
daemon=$!
# The daemon lists the engine once its component has answered, a few seconds at first.
for _ in $(seq 150); do
    ibus engine anthy >/dev/null 2>&1 && break
    sleep 0.1
done
[ "$(ibus engine 2>/dev/null)" = anthy ] ||
    skip "the anthy engine does not start: $(tail -n3 "$work/ibus.log")"
IBUS_ADDRESS=$(ibus address)
export IBUS_ADDRESS QT_IM_MODULE=ibus

# A copy of the program, so that the ini file it keeps beside itself is the test's own.
mkdir "$work/bin" "$work/forms"
cp "$quendal" "$work/bin/quendal"
cp "$template" "$work/forms/form_au.def"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/quendal.log" ] && cat "$work/quendal.log" >&2
    exit 1
}
# Starts the program in the forms folder and waits for its window.
start() {
    (cd "$work/forms" && exec "$work/bin/quendal" "$@") >"$work/quendal.log" 2>&1 &
    app=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -n1)
    [ -n "$window" ] || fail "no window came up"
    xdotool windowactivate --sync "$window"
    sleep 0.5
}
keys() {
    xdotool key --clearmodifiers --delay 120 "$@"
    sleep 0.4
}
# Romaji into the input method, converted with Space, committed with Enter.
compose() {
    xdotool type --delay 120 "$1"
    sleep 0.3
    keys space
    keys Return
}
# The engine every input context uses from now on.
engine() {
    for _ in $(seq 50); do
        # Its status is no guide: it says it failed when the engine was set already.
        ibus engine "$1" >/dev/null 2>&1 || true
        [ "$(ibus engine 2>/dev/null)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "ibus does not switch to $1"
}
active_name() { xdotool getactivewindow getwindowname 2>/dev/null || true; }

# 1. The form window's comment.
start
keys alt+f n # 新規作成
# The comment's box lies at the left under the two columns.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" 200 $((HEIGHT - 30)) click 1
sleep 0.4
compose toukyou
engine xkb:us::eng # the file name as typed
keys alt+f a       # 名前を付けて保存
# The file dialog takes its time under a sanitizer build.
for _ in $(seq 150); do
    [ "$(xdotool getactivewindow 2>/dev/null)" != "$window" ] && break
    sleep 0.1
done
sleep 0.5
xdotool type --delay 40 "$work/forms/ime.zrg"
keys Return
for _ in $(seq 150); do
    [ -s "$work/forms/ime.zrg" ] && break
    sleep 0.1
done
[ -s "$work/forms/ime.zrg" ] || fail "the form was not saved"
comment=$("$zrgtool" show "$work/forms/ime.zrg" |
    python3 -c 'import json, sys; print(json.dumps(json.load(sys.stdin)["comment"][0], ensure_ascii=False))')
[ "$comment" = '"東京"' ] || fail "the comment holds $comment"
stop "$app"
app=

# 2. The mail server prompt, which swallows Enter and Esc.
"$zrgtool" create "$sample" -o "$work/forms/sample.zrg" >/dev/null
engine anthy
start "$work/forms/sample.zrg"
keys alt+t c # Zovaro変換: the confirmation window asks for the mail server
for _ in $(seq 150); do
    [ "$(active_name)" = "ﾒｰﾙｻｰﾊﾞｰ入力" ] && break
    sleep 0.1
done
[ "$(active_name)" = "ﾒｰﾙｻｰﾊﾞｰ入力" ] || fail "no mail server prompt (active: $(active_name))"
compose nihon
[ "$(active_name)" = "ﾒｰﾙｻｰﾊﾞｰ入力" ] || fail "Enter that committed the conversion closed the prompt"
[ ! -e "$work/bin/quendal.ini" ] || fail "Enter that committed the conversion pressed OK"
engine xkb:us::eng
keys Tab space # OK
for _ in $(seq 150); do
    [ -s "$work/bin/quendal.ini" ] && break
    sleep 0.1
done
ini=$(iconv -f CP932 -t UTF-8 "$work/bin/quendal.ini" 2>/dev/null || true)
grep -qx 'MailServer=日本' <<<"$ini" || fail "the prompt kept another server: $ini"
echo "ime_test.sh: the comment holds 東京, the mail server prompt 日本"
