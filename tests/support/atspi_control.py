#!/usr/bin/python3
"""Finds a shown control over AT-SPI by its kind and name, as a screen reader finds it, and
clicks it where the window really put it (a field: again, until it has the focus), or prints
a field's text. Waits up to SECONDS.
Usage: atspi_control.py PID WINDOW_TITLE button|field NAME click|text [SECONDS]
The program must run with its accessibility bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
Exits 77 where pyatspi is missing, 1 when no such control shows (or takes the focus) in time."""
import subprocess
import sys
import time

try:
    import pyatspi
except ImportError:
    print("atspi_control.py: python3-pyatspi is not installed (scripts/bootstrap)", file=sys.stderr)
    sys.exit(77)

pid, title, kind, name, action = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
limit = time.monotonic() + (float(sys.argv[6]) if len(sys.argv) > 6 else 30)
ROLES = {
    "button": {pyatspi.ROLE_PUSH_BUTTON},
    "field": {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT},
}[kind]


def showing(node):
    return node is not None and node.getState().contains(pyatspi.STATE_SHOWING)


def control_in(node):
    if not showing(node):
        return None
    if node.getRole() in ROLES and node.name == name:
        return node
    for child in node:
        found = control_in(child)
        if found is not None:
            return found
    return None


def find():
    try:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.get_process_id() != pid:
                continue
            for window in app:
                if showing(window) and window.name == title:
                    return control_in(window)
    except Exception:  # a window going away mid-walk: look again
        pass
    return None


def focused(control):
    return control.getState().contains(pyatspi.STATE_FOCUSED)


while time.monotonic() < limit:
    control = find()
    if control is None:
        time.sleep(0.1)
        continue
    if action == "text":
        text = control.queryText()
        print(text.getText(0, text.characterCount))
        sys.exit(0)
    box = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if box.width <= 0 or box.height <= 0:
        time.sleep(0.1)
        continue
    if kind == "field" and focused(control):
        sys.exit(0)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True)
    if kind != "field":
        sys.exit(0)
    # A window still being placed can move between the look and the click: look again.
    settle = time.monotonic() + 1
    while time.monotonic() < settle and not focused(control):
        time.sleep(0.05)
print("atspi_control.py: no %s %r to %s in %r" % (kind, name, action, title), file=sys.stderr)
sys.exit(1)
