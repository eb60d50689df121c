# Sourced by the scripts that type through ibus: the input context ibus serves, and what the
# daemon shows the program as its preedit, read from the daemon's own bus (ibus_preedit.py).
# Anthy draws a conversion from an idle callback of low priority after the Space that asks for
# it; an Enter that reaches the engine first commits the empty text it still holds, and the
# whole composition is lost. A person presses Enter once the conversion shows: so do the
# scripts. The caller sources x11_wait.sh, defines fail MESSAGE and exports IBUS_ADDRESS.

# preedit_watch LOG: follows the preedits into LOG, one line each, until the bus ends.
preedit_watch() {
    preedit_log=$1
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/ibus_preedit.py" "$IBUS_ADDRESS" \
        >"$preedit_log" 2>&1 &
    local end=$((SECONDS + 30))
    until [ "$(head -n1 "$preedit_log")" = ready ]; do
        [ $SECONDS -lt $end ] || fail "the preedits cannot be followed: $(cat "$preedit_log")"
        sleep 0.05
    done
}

# preedit_mark: how many lines the log holds now.
preedit_mark() { wc -l <"$preedit_log"; }

# preedit_converted_since MARK: the last preedit shown after line MARK holds kanji.
preedit_converted_since() {
    tail -n +"$(($1 + 1))" "$preedit_log" | tail -n1 | /usr/bin/python3 -c '
import sys, unicodedata
text = sys.stdin.buffer.read().decode("utf-8", "replace")
sys.exit(0 if any("CJK UNIFIED IDEOGRAPH" in unicodedata.name(c, "") for c in text) else 1)'
}

# The input context ibus serves now. The program's own replaces the one current before it
# started (the caller keeps that in before_context) once one of its text fields has the
# focus, and only then do keys reach the engine.
current_context() {
    gdbus call --address "$IBUS_ADDRESS" --dest org.freedesktop.IBus \
        --object-path /org/freedesktop/IBus --method org.freedesktop.DBus.Properties.Get \
        org.freedesktop.IBus CurrentInputContext 2>/dev/null
}
context_is_not() { [ "$(current_context)" != "$1" ]; }

# compose ROMAJI: typed into the engine once the program's input context is the current one,
# converted with Space, committed with Enter once the conversion shows. The engine takes the
# keys in their order.
compose() {
    until_true 30 "the program's input context never became the current one" \
        context_is_not "$before_context"
    xdotool type --delay 60 "$1"
    local mark
    mark=$(preedit_mark)
    xdotool key --clearmodifiers space
    until_true 30 "the engine never showed $1 converted" preedit_converted_since "$mark"
    xdotool key --clearmodifiers Return
}
