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

    # The engine is chosen before the window asks for an input context.
    ibus engine anthy >/dev/null 2>&1 || true
    [ "$(ibus engine 2>/dev/null)" = anthy ] || skip "ibus does not take the anthy engine"
    cd "$work/form"
    fail() {
        import -window root "${QUENDAL_IME_SHOT:-$work/fail.png}" 2>/dev/null || true
        echo "FAIL: $*"
        # A program left running would hold ctest's pipe until the time limit.
        [ -n "${program:-}" ] && kill "$program" 2>/dev/null
        exit 1
    }
    . "$here/../support/x11_wait.sh"
    . "$here/../support/ibus_typing.sh"
    preedit_watch "$work/preedit.log"
    before_context=$(current_context)
    # A form file of the template's version with an empty name, opened at start and saved
    # with ﾌｧｲﾙ → 上書き保存: no text but the romaji is typed through the input method, whose
    # Qt context may pass plain keys on out of their order under load.
    printf '{"formVersion": "01.02.27版", "kind": 1}' >"$work/typed.json"
    "$zrgtool" create "$work/typed.json" -o "$work/form/typed.zrg" >/dev/null
    # The accessibility bridge tells click_control where the windows put their controls.
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$quendal" "$work/form/typed.zrg" >"$work/quendal.log" 2>&1 &
    program=$!
    win=$(timeout 30 xdotool search --sync --onlyvisible --pid "$program" | head -1)
    [ -n "$win" ] || fail "no window came up"
    caption="Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"
    until_true 30 "typed.zrg was not opened" title_is "$win" "typed.zrg - $caption"
    focus "$win"

    # Into 名前, clicked where AT-SPI says the window put it; "nihon", Space, Enter commits the
    # kanji; then saved and read back by zrgtool.
    click_control "$program" "typed.zrg - $caption" field 名前
    compose nihon
    menu "$program" "$win" f s
    kanji_saved() {
        "$zrgtool" show "$work/form/typed.zrg" |
            python3 -c 'import json,sys,unicodedata; t=json.load(sys.stdin)["name"]; sys.exit(0 if t and all("CJK UNIFIED IDEOGRAPH" in unicodedata.name(c,"") for c in t) else 1)'
    }
    until_true 60 "the name was not saved as kanji" kanji_saved
    name=$("$zrgtool" show "$work/form/typed.zrg" | python3 -c 'import json,sys; print(json.load(sys.stdin)["name"])')
    echo "name field: $name"

    # In the mail settings window Enter presses OK, so the Enter that commits a conversion in
    # its user field must reach the input method only; then OK: the ini file says what the
    # field held. The field is clicked where AT-SPI says the window put it, not reached by
    # Tabs: a Tab passes through the input method, which hands it back to the window later, so
    # under load it moved the focus in the middle of the composition.
    menu "$program" "$win" t m
    until_true 60 "no mail settings window" other_active "$win"
    click_control "$program" "ﾒｰﾙ設定" field ﾕｰｻﾞｰ名
    ibus engine anthy >/dev/null 2>&1 || true
    until_true 30 "ibus does not take anthy again" bash -c '[ "$(ibus engine)" = anthy ]'
    # The input method may hand the conversion over late; OK only once the field shows it,
    # clicked where the window has it, not reached by keys.
    holds_kanji() {
        field_text "$program" "ﾒｰﾙ設定" ﾕｰｻﾞｰ名 |
            python3 -c 'import sys,unicodedata; t=sys.stdin.read().strip(); sys.exit(0 if t and all("CJK UNIFIED IDEOGRAPH" in unicodedata.name(c,"") for c in t) else 1)'
    }
    compose nihon
    until_true 60 "the user field never showed the conversion" holds_kanji
    click_control "$program" "ﾒｰﾙ設定" button OK
    until_true 60 "the mail settings were not kept" test -s "$work/config/quendal/quendal.ini"
    user=$( (iconv -f CP932 -t UTF-8 "$work/config/quendal/quendal.ini" 2>/dev/null || true) |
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
# A copy of its own; the ini file goes to the test's configuration folder, as the copy's folder
# is root's.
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
