#!/usr/bin/env bash
# Typing survives kill -9 (run inside on_xvfb.sh): the real program, a form typed into with
# xdotool, saved once, typed into again, killed; the next start offers the autosave, 復元 shows
# it as the modified form of its file, and Save writes what was typed before the kill.
# Every step waits for a state (a window, the focus, a title, a file's contents), never for a
# fixed time.
# Usage: autosave_kill_test.sh QUENDAL ZRGTOOL TEMPLATE
set -euo pipefail
quendal=$1 zrgtool=$2 template=$3

work=$(mktemp -d /tmp/quendal-autosave-XXXXXX)
app=
. "$(dirname "${BASH_SOURCE[0]}")/../support/stop_process.sh"
cleanup() {
    stop "$app"
    rm -rf "$work"
}
trap 'rc=$?; cleanup; exit $rc' EXIT
cp "$template" "$work/form_au.def"
state=$HOME/.local/state/quendal

fail() {
    echo "FAIL: $*" >&2
    [ -n "${QUENDAL_AUTOSAVE_SHOT:-}" ] && import -silent -window root "$QUENDAL_AUTOSAVE_SHOT"
    cat "$work/quendal.log" >&2 2>/dev/null || true
    exit 1
}
. "$(dirname "${BASH_SOURCE[0]}")/../support/x11_wait.sh"
kept_holds() { grep -qF "$1" "$state"/autosave-* 2>/dev/null; }
name_in() { [ "$("$zrgtool" show "$1" 2>/dev/null | python3 -c 'import json,sys; print(json.load(sys.stdin)["name"])')" = "$2" ]; }
start() {
    (cd "$work" && exec "$quendal") >>"$work/quendal.log" 2>&1 &
    app=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" | head -n1)
    [ -n "$window" ] || fail "no window came up"
}
caption="Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"

# 1. A new form, named, saved as a.zrg, then typed into again and killed before any save.
start
menu "$app" "$window" f n
until_true 20 "新規作成 made no new form" title_is "$window" "新規申請ﾌｫｰﾑ - $caption"
xdotool type --delay 30 "Kept"
until_true 20 "the typing was not kept in $state" kept_holds '"name":"Kept"'
menu "$app" "$window" f a
until_true 30 "no file dialog" other_active "$window"
xdotool type --delay 20 "$work/a.zrg"
xdotool key Return
until_true 30 "a.zrg was not saved" name_in "$work/a.zrg" Kept
until_true 20 "the title does not name a.zrg" title_is "$window" "a.zrg - $caption"
[ -z "$(ls -A "$state")" ] || fail "Save left the autosave: $(ls -A "$state")"
until_true 20 "the focus did not come back to the form" active_is "$window"
xdotool type --delay 30 " more"
until_true 20 "the second typing was not kept" kept_holds '"name":"Kept more"'
kill -9 "$app"
wait "$app" 2>/dev/null || true
app=

# 2. The next start offers it; 復元 shows it as a modified a.zrg, and Save writes it there.
start
until_true 30 "no 復元 / 破棄 box" other_active "$window"
box=$(xdotool getactivewindow)
xdotool key --clearmodifiers alt+r
until_true 20 "the box stayed" bash -c "! xdotool getwindowname $box"
until_true 20 "the title does not show a modified a.zrg" title_is "$window" "a.zrg* - $caption"
name_in "$work/a.zrg" Kept || fail "a.zrg changed before Save"
menu "$app" "$window" f s
until_true 30 "Save did not write what was typed before the kill" name_in "$work/a.zrg" "Kept more"
until_true 20 "the title still says modified" title_is "$window" "a.zrg - $caption"
[ -z "$(ls -A "$state")" ] || fail "Save left the autosave: $(ls -A "$state")"

# 3. Given up with 保存しない: nothing is offered at the next start.
xdotool type --delay 30 "!"
until_true 20 "the third typing was not kept" kept_holds '"name":"Kept more!"'
menu "$app" "$window" f x
until_true 30 "no save prompt" other_active "$window"
xdotool key --clearmodifiers alt+n
until_true 30 "the window did not close" bash -c "! kill -0 $app"
wait "$app" 2>/dev/null || true
app=
[ -z "$(ls -A "$state")" ] || fail "保存しない left the autosave: $(ls -A "$state")"
echo "autosave_kill_test.sh: the typing came back after kill -9 and reached a.zrg"
