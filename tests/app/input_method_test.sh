#!/usr/bin/env bash
# Typing Japanese through a real input method: Xvfb, a private D-Bus session, ibus-daemon with
# Debian's Anthy engine. Romaji typed into the name field become kanji, committed with Enter;
# the same in a window that swallows Enter (the mail settings). Exits 77 (skipped) with the
# reason where the engine cannot start.
# input_method_test.sh QUENDAL ZRGTOOL TEMPLATE
set -euo pipefail

skip() {
    echo "SKIP: $*"
    exit 77
}

if [ "${1:-}" = "--inside" ]; then
    [ -n "${QUENDAL_IME_TRACE:-}" ] && set -x
    shift
    work=$1 quendal=$2 zrgtool=$3 here=$4
    # Anthy starts in its latin mode unless told otherwise.
    gsettings set org.freedesktop.ibus.engine.anthy.common input-mode 0 2>/dev/null ||
        skip "the anthy engine's settings cannot be written"
    # The engine must be found before anything is typed.
    ibus-daemon --panel=disable --replace --daemonize
    listed() { [[ $(ibus list-engine 2>/dev/null || true) == *"anthy - "* ]]; }
    for _ in $(seq 1 100); do
        listed && break
        sleep 0.1
    done
    listed || skip "ibus lists no anthy engine"
    IBUS_ADDRESS=$(ibus address)
    export IBUS_ADDRESS QT_IM_MODULE=ibus
    # Qt's ibus context answers a key at once when the engine's reply is already in and later
    # otherwise, so keys typed faster than a loaded engine answers can swap places ("typed"
    # became "typde"); in its synchronous mode each key waits for its answer, in order.
    export IBUS_ENABLE_SYNC_MODE=1

    # The engine is chosen before the window asks for an input context.
    ibus engine anthy >/dev/null 2>&1 || true
    [ "$(ibus engine 2>/dev/null)" = anthy ] || skip "ibus does not take the anthy engine"
    cd "$work/form"
    fail() {
        import -window root "${QUENDAL_IME_SHOT:-$work/fail.png}" 2>/dev/null || true
        echo "FAIL: $*"
        exit 1
    }
    . "$here/../support/x11_wait.sh"
    current_context() {
        gdbus call --address "$IBUS_ADDRESS" --dest org.freedesktop.IBus \
            --object-path /org/freedesktop/IBus --method org.freedesktop.DBus.Properties.Get \
            org.freedesktop.IBus CurrentInputContext 2>/dev/null
    }
    context_is_not() { [ "$(current_context)" != "$1" ]; }
    before_context=$(current_context)
    # Romaji into the engine once the program's input context is the current one, converted
    # with Space, committed with Enter; the engine takes the keys in their order.
    compose() {
        until_true 30 "the program's input context never became the current one" \
            context_is_not "$before_context"
        xdotool type --delay 60 "$1"
        xdotool key --clearmodifiers space Return
    }
    "$quendal" >"$work/quendal.log" 2>&1 &
    program=$!
    win=$(timeout 30 xdotool search --sync --onlyvisible --pid "$program" | head -1)
    [ -n "$win" ] || fail "no window came up"
    caption="Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"

    # ﾌｧｲﾙ → 新規作成 puts the focus on 名前; "nihon", Space, Enter commits the kanji. The Tab
    # after them leaves the field, which marks the form modified: once the title says so,
    # every key before it has been through the engine, and the engine may change.
    menu "$program" "$win" f n
    until_true 30 "新規作成 made no new form" title_is "$win" "新規申請ﾌｫｰﾑ - $caption"
    compose nihon
    xdotool key Tab
    until_true 60 "the name field was never left" title_is "$win" "新規申請ﾌｫｰﾑ* - $caption"
    ibus engine xkb:us::eng >/dev/null 2>&1 || true
    until_true 30 "ibus kept its engine" bash -c '[ "$(ibus engine)" = xkb:us::eng ]'
    # Saved through the Save As dialog, then read back by zrgtool.
    menu "$program" "$win" f a
    until_true 60 "no file dialog" other_active "$win"
    xdotool type --delay 40 "$work/form/typed.zrg"
    xdotool key Return
    until_true 60 "the form was not saved" test -s "$work/form/typed.zrg"
    until_true 30 "the title does not name typed.zrg" title_is "$win" "typed.zrg - $caption"
    name=$("$zrgtool" show "$work/form/typed.zrg" | python3 -c 'import json,sys; print(json.load(sys.stdin)["name"])')
    echo "name field: $name"

    # The mail settings window swallows Enter: composing in its user field (three Tabs from
    # the server field, in the order of the mail settings window) must still commit there. Then past the CA
    # file to OK (the engine, with nothing composed, passes Tab on), Space: the ini file says
    # what the field held.
    menu "$program" "$win" t m
    until_true 60 "no mail settings window" other_active "$win"
    xdotool key --delay 50 Tab Tab Tab
    ibus engine anthy >/dev/null 2>&1 || true
    until_true 30 "ibus does not take anthy again" bash -c '[ "$(ibus engine)" = anthy ]'
    compose nihon
    xdotool key --delay 50 Tab Tab space
    until_true 60 "the mail settings were not kept" test -s "$work/bin/quendal.ini"
    user=$( (iconv -f CP932 -t UTF-8 "$work/bin/quendal.ini" 2>/dev/null || true) |
        sed -n 's/^MailUser=//p' | tr -d '\r')
    echo "mail settings user field: $user"
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    python3 - "$name" "$user" <<'PY'
import sys, unicodedata
failed = False
for what, text in zip(("name field", "mail settings user field"), sys.argv[1:]):
    if not text or not all("CJK UNIFIED IDEOGRAPH" in unicodedata.name(c, "") for c in text):
        print("FAIL: the %s holds %r, not kanji" % (what, text))
        failed = True
print("1 passed, 0 failed" if not failed else "0 passed, 1 failed")
sys.exit(1 if failed else 0)
PY
    exit $?
fi

quendal=$(realpath "$1") zrgtool=$(realpath "$2") template=$(realpath "$3")
# Under AddressSanitizer: libxkbcommon-x11 (not ours) hands strndup the X server's atom names,
# which the interceptor then reads past their buffer while Qt connects to the display.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strndup=0"
export PATH=/usr/bin:/bin:$PATH  # Debian's python3 runs the engine, whatever else is installed
for tool in Xvfb ibus-daemon ibus dbus-run-session xdotool xprop gdbus python3; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x /usr/libexec/ibus-engine-anthy ] || skip "ibus-anthy is not installed"
engines=$(/usr/libexec/ibus-engine-anthy --xml 2>/dev/null || true)
[[ $engines == *"<name>anthy</name>"* ]] || skip "the anthy engine does not start (python3-gi missing?)"

work=$(mktemp -d /tmp/quendal-ime-XXXXXX)
cleanup() {
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/run" "$work/form" "$work/bin"
chmod 700 "$work/run"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
# A copy of its own: the ini file beside the executable stays in the test's folder.
cp "$quendal" "$work/bin/quendal"
cp "$template" "$work/form/form_au.def"

Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || skip "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")
if command -v openbox >/dev/null; then
    openbox >"$work/openbox.log" 2>&1 &
    wm=$!
    # Up once it has named itself on the root window.
    for _ in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.05
    done
fi
set +e
dbus-run-session -- "$0" --inside "$work" "$work/bin/quendal" "$zrgtool" "$(dirname "$(realpath "$0")")"
status=$?
set -e
if [ $status -ne 0 ] && [ $status -ne 77 ]; then cat "$work/quendal.log" 2>/dev/null; fi
exit $status
