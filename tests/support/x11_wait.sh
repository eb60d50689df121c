# Sourced by the scripts that drive the real program on an X display with xdotool: every step
# waits for a state it can see (a window, the focus, a title, a file's contents), bounded,
# never for a fixed time. The caller defines fail MESSAGE.

# until_true SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; fails with WHAT when
# SECONDS pass first.
until_true() {
    local limit=$1 what=$2
    shift 2
    local end=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $end ] || fail "$what"
        sleep 0.05
    done
}

# The visible windows of process PID (a menu or a box over the main window counts).
windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l; }
window_count_is() { [ "$(windows_of "$1")" -eq "$2" ]; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# A window other than WINDOW has the focus: a dialog over it.
other_active() {
    local active
    active=$(xdotool getactivewindow 2>/dev/null) && [ -n "$active" ] && [ "$active" != "$1" ]
}
title_is() { [ "$(xdotool getwindowname "$1" 2>/dev/null)" = "$2" ]; }

# focus WINDOW: asks for the focus and waits until WINDOW has it, asking again every 2 s: a
# loaded window manager now and then passes over a request (seen under stress-ng).
focus() {
    local end=$((SECONDS + 30)) ask
    until active_is "$1"; do
        [ $SECONDS -lt $end ] || fail "window $1 never got the focus"
        xdotool windowactivate "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null || true
        ask=$((SECONDS + 2))
        until active_is "$1" || [ $SECONDS -ge $ask ]; do sleep 0.05; done
    done
}

# menu PID WINDOW KEY ITEM: opens WINDOW's menu with Alt+KEY, waits for its popup, and picks
# ITEM by its mnemonic once the popup can take it.
menu() {
    local pid=$1 window=$2 key=$3 item=$4 before
    focus "$window"
    before=$(windows_of "$pid")
    xdotool key --clearmodifiers "alt+$key"
    until_true 30 "the menu of Alt+$key did not open" window_count_is "$pid" $((before + 1))
    xdotool key --clearmodifiers "$item"
}

# click_at WINDOW XNUM XDEN YNUM YDEN: a click at that fraction of WINDOW's size, for a button
# placed by dialog units (its centre's units over the dialog's). Not routed through the input
# method, as keys are.
click_at() {
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove --window "$1" $((WIDTH * $2 / $3)) $((HEIGHT * $4 / $5)) click 1
}

# click_control PID TITLE button|field NAME: a click on that control of PID's window TITLE,
# where AT-SPI says the window put it (so a window that grows or moves does not take the click
# off it); a field is clicked until it has the focus. field_text PID TITLE NAME prints what the
# field holds. The program runs with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. A click is not routed
# through the input method, as keys are.
click_control() {
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi_control.py" "$1" "$2" "$3" "$4" click ||
        fail "no $3 $4 to click in the window $2"
}
field_text() {
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi_control.py" "$1" "$2" field "$3" text 5
}
