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
command -v gdbus >/dev/null || skip "gdbus is not installed (scripts/bootstrap installs it)"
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
# Its status is no guide (it fails when the engine is set already): the engine it reports is.
for _ in $(seq 300); do
    ibus engine anthy >/dev/null 2>&1 || true
    [ "$(ibus engine 2>/dev/null)" = anthy ] && break
    sleep 0.1
done
[ "$(ibus engine 2>/dev/null)" = anthy ] ||
    skip "the anthy engine does not start: $(tail -n3 "$work/ibus.log")"
IBUS_ADDRESS=$(ibus address)
export IBUS_ADDRESS QT_IM_MODULE=ibus

# The program keeps its ini file in a configuration folder of the test's own (its folder is
# root's, so never beside it); Qt's input context finds the daemon's bus file there too.
ini_file=$work/config/quendal/quendal.ini
mkdir -p "$work/config"
ln -s "${XDG_CONFIG_HOME:-$HOME/.config}/ibus" "$work/config/ibus"
mkdir "$work/bin" "$work/forms"
cp "$quendal" "$work/bin/quendal"
cp "$template" "$work/forms/form_au.def"

fail() {
    echo "FAIL: $*" >&2
    [ -n "${QUENDAL_IME_SHOT:-}" ] && import -silent -window root "$QUENDAL_IME_SHOT"
    [ -f "$work/quendal.log" ] && cat "$work/quendal.log" >&2
    exit 1
}
. "$(dirname "${BASH_SOURCE[0]}")/../../support/x11_wait.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/ibus_typing.sh"
preedit_watch "$work/preedit.log"

# Starts the program on FILE in the forms folder and waits for its window.
start() {
    before_context=$(current_context)
    # The accessibility bridge lets field_text read what a field holds.
    (cd "$work/forms" && XDG_CONFIG_HOME=$work/config QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        exec "$work/bin/quendal" "$@") >"$work/quendal.log" 2>&1 &
    app=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" | head -n1)
    [ -n "$window" ] || fail "no window came up"
    focus "$window"
}
active_name() { xdotool getactivewindow getwindowname 2>/dev/null || true; }
comment_of() {
    "$zrgtool" show "$1" 2>/dev/null |
        python3 -c 'import json, sys; print(json.load(sys.stdin)["comment"][0])' 2>/dev/null
}
comment_is() { [ "$(comment_of "$1")" = "$2" ]; }
server_is() {
    iconv -f CP932 -t UTF-8 "$ini_file" 2>/dev/null | grep -qx "MailServer=$1"
}

# A form file of the template's version with an empty comment, opened at start: saved with
# ﾌｧｲﾙ → 上書き保存, so that no file name is typed and the engine stays as it is.
printf '{"formVersion": "01.02.27版", "kind": 1, "name": "x"}' >"$work/ime.json"
"$zrgtool" create "$work/ime.json" -o "$work/forms/ime.zrg" >/dev/null

# 1. The form window's comment.
start "$work/forms/ime.zrg"
until_true 30 "the form was not opened" title_is "$window" "ime.zrg - Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"
focus "$window"
# The comment's box lies at the left under the two columns.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" 200 $((HEIGHT - 30)) click 1
compose toukyou
menu "$app" "$window" f s # 上書き保存
comment_filled() { [ -n "$(comment_of "$work/forms/ime.zrg")" ]; }
until_true 30 "the comment was not saved" comment_filled
comment_is "$work/forms/ime.zrg" 東京 ||
    fail "the comment does not hold 東京 (it holds \"$(comment_of "$work/forms/ime.zrg")\")"
stop "$app"
app=

# 2. The mail server prompt, which swallows Enter and Esc.
"$zrgtool" create "$sample" -o "$work/forms/sample.zrg" >/dev/null
start "$work/forms/sample.zrg"
menu "$app" "$window" t c # Zovaro変換: the confirmation window, with its text
until_true 60 "no confirmation window (active: $(active_name))" \
    bash -c '[ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "申請ﾌｫｰﾑ確認" ]'
# Zovaroへ送信, two buttons on from ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ, asks for the mail server.
xdotool key Tab Tab space
until_true 60 "no mail server prompt (active: $(active_name))" \
    bash -c '[ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "ﾒｰﾙｻｰﾊﾞｰ入力" ]'
prompt=$(xdotool getactivewindow)
server_field() { field_text "$app" "ﾒｰﾙｻｰﾊﾞｰ入力" ﾒｰﾙｻｰﾊﾞｰ 2>/dev/null || true; }
compose nihon
field_shows_nihon() { [ "$(server_field)" = 日本 ]; }
until_true 30 "the prompt's field never showed 日本" field_shows_nihon
# A wrong Enter would have closed the prompt or written the file by now.
active_is "$prompt" || fail "Enter that committed the conversion closed the prompt"
[ ! -e "$ini_file" ] || fail "Enter that committed the conversion pressed OK"
# OK (dialog units 213+25 of 270 across, 3+7 of 85 down), clicked: the ini file then holds
# what the field held, and only then.
click_at "$prompt" 238 270 10 85
until_true 60 "the prompt kept no server" test -s "$ini_file"
server_is 日本 || fail "the prompt kept another server: $(iconv -f CP932 -t UTF-8 "$ini_file")"
echo "ime_test.sh: the comment holds 東京, the mail server prompt 日本"
