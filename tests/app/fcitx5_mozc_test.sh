#!/usr/bin/env bash
# Typing Japanese through fcitx5 with mozc, the input method KDE-based desktops bring, as
# input_method_test.sh does with ibus and Anthy: under Xvfb (tests/ui/screens/on_xvfb.sh), in a
# private D-Bus session, as an ordinary user, since mozc_server refuses to run as root. Romaji
# become kanji committed with Enter, and mozc's 〜 (U+301C) is stored as Shift_JIS has it,
# 81 60. Exits 77 (skipped) with the reason where fcitx5 or mozc cannot start.
# on_xvfb.sh SIZE fcitx5_mozc_test.sh QUENDAL ZRGTOOL TEMPLATE
set -euo pipefail

skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "FAIL: $*"
    import -window root "$work/failed.png" 2>/dev/null && echo "screen: $work/failed.png"
    exit 1
}
# Polls a condition (a command) for up to 20 s.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 1 200); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what"
}

[ -n "${QUENDAL_IME_TRACE:-}" ] && set -x
if [ "${1:-}" = "--inside" ]; then
    # The ordinary user's side, in its own bus session: fcitx5, mozc and the window.
    work=$2
    program=
    daemon=
    cleanup() {
        [ -n "$program" ] && kill "$program" 2>/dev/null
        [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
        # mozc_server outlives fcitx5: ours is the one holding this home's lock file.
        local fd
        for fd in /proc/[0-9]*/fd/*; do
            [ "$(readlink "$fd" 2>/dev/null)" = "$HOME/.config/mozc/.server.lock" ] || continue
            fd=${fd#/proc/}
            kill "${fd%%/*}" 2>/dev/null
        done
        true
    }
    trap cleanup EXIT
    # One group: the keyboard, then mozc, which the test switches to by name.
    cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'PROFILE'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=keyboard-us

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=mozc
Layout=

[GroupOrder]
0=Default
PROFILE
    fcitx5 --disable=notificationitem,classicui >"$work/fcitx5.log" 2>&1 &
    daemon=$!
    # Asked of the bus itself: fcitx5-remote would have the bus start a second fcitx5.
    running() {
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null | grep -q true
    }
    for _ in $(seq 1 100); do running && break; sleep 0.1; done
    running || skip "fcitx5 does not answer on the session bus: $(tail -3 "$work/fcitx5.log")"

    export QT_IM_MODULE=fcitx
    . "$work/bin/x11_wait.sh"
    cd "$work/form"
    # A form file with an empty name, opened at start and saved with ﾌｧｲﾙ → 上書き保存: nothing
    # but the romaji goes through the input method, which hands the keys it does not take back
    # to the window later (a typed file name came out of order under load).
    # The accessibility bridge tells click_control where the window put 名前.
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$work/bin/quendal" "$work/form/typed.zrg" \
        >"$work/quendal.log" 2>&1 &
    program=$!
    win=$(timeout 30 xdotool search --sync --onlyvisible --pid "$program" --name 'Zovaro' | head -1)
    [ -n "$win" ] || fail "the form window did not come up"
    until_true 30 "typed.zrg was not opened" title_is "$win" "typed.zrg - Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"
    focus "$win"

    # Into 名前, by a click where AT-SPI says the window put it, which the input method never
    # sees.
    click_control "$program" "typed.zrg - Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ" field 名前
    # The input context follows the focus; mozc is switched on once the field has it (its
    # first start, mozc_server's, takes a few seconds).
    switch_to() { fcitx5-remote -s "$1" 2>/dev/null && [ "$(fcitx5-remote -n 2>/dev/null)" = "$1" ]; }
    wait_for "fcitx5 does not take mozc for the name field: $(tail -3 "$work/fcitx5.log")" \
        switch_to mozc
    # mozc starts in hiragana: "nihon", Space converts, Enter commits; "~" gives 〜, Enter
    # commits.
    xdotool type --delay 120 nihon
    xdotool key --delay 300 space Return
    xdotool type --delay 120 '~'
    xdotool key --delay 300 Return
    wait_for "fcitx5 does not go back to the keyboard" switch_to keyboard-us
    menu "$program" "$win" f s
    # 81 60, which CP932 reads back as U+FF5E.
    name_saved() {
        "$work/bin/zrgtool" show "$work/form/typed.zrg" |
            python3 -c 'import json,sys; sys.exit(0 if json.load(sys.stdin)["name"].endswith("\uff5e") else 1)'
    }
    until_true 60 "the name was not saved with its 〜" name_saved
    exit 0
fi

for tool in fcitx5 fcitx5-remote dbus-run-session dbus-send xdotool python3 setpriv; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x /usr/lib/mozc/mozc_server ] || skip "mozc is not installed"
ls /usr/lib/*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so \
    >/dev/null 2>&1 || skip "fcitx5's Qt 6 front end is not installed"
quendal=$(realpath "$1") zrgtool=$(realpath "$2") template=$(realpath "$3")
user=65534
work=$(mktemp -d /tmp/quendal-fcitx5-XXXXXX)
cleanup() { [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"; }
trap cleanup EXIT
# mozc keeps its dictionary state in ~/.config/mozc and makes only the last folder itself.
mkdir -p "$work/form" "$work/bin" "$work/run" "$work/home/.config/fcitx5"
chmod 700 "$work/run"
# A copy of its own: the ini file beside the executable stays in the test's folder.
cp "$quendal" "$work/bin/quendal"
cp "$zrgtool" "$work/bin/zrgtool"
cp "$template" "$work/form/form_au.def"
printf '{"formVersion": "01.02.27版", "kind": 1}' >"$work/typed.json"
"$zrgtool" create "$work/typed.json" -o "$work/form/typed.zrg" >/dev/null
# The user the test becomes may not reach the source tree (a clone in a private folder): it
# runs copies from the test's own folder.
cp "$0" "$work/bin/fcitx5_mozc_test.sh"
cp "$(dirname "$0")/../support/x11_wait.sh" "$(dirname "$0")/../support/atspi_control.py" \
    "$work/bin/"
if [ "$(id -u)" -eq 0 ]; then
    chown -R "$user:$user" "$work"
    as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups)
else
    as_user=()
fi
set +e
"${as_user[@]}" env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" \
    dbus-run-session -- "$work/bin/fcitx5_mozc_test.sh" --inside "$work"
status=$?
set -e
if [ $status -ne 0 ]; then
    [ $status -ne 77 ] && cat "$work/quendal.log" "$work/fcitx5.log" 2>/dev/null | tail -20
    exit $status
fi

name=$("$zrgtool" show "$work/form/typed.zrg" | python3 -c 'import json,sys; print(json.load(sys.stdin)["name"])')
echo "name field: $name"
python3 - "$work/form/typed.zrg" "$name" <<'PY'
import sys, unicodedata
record = open(sys.argv[1], "rb").read()
# The name: after the version block (104 bytes), the kind (4) and the author number (9).
raw = record[117:117 + 101].split(b"\0")[0]
text = sys.argv[2]
failed = []
if not raw.endswith(b"\x81\x60"):
    failed.append("the name's bytes %r do not end in 81 60 (mozc's wave dash)" % raw)
kanji = text[:-1]
if not kanji or not all("CJK UNIFIED IDEOGRAPH" in unicodedata.name(c, "") for c in kanji):
    failed.append("the name %r does not begin with kanji" % text)
for f in failed:
    print("FAIL:", f)
print("1 passed, 0 failed" if not failed else "0 passed, 1 failed")
sys.exit(1 if failed else 0)
PY
