#!/usr/bin/python3
"""Prints the screen centre "X Y" of a shown control, found over AT-SPI by its kind and name as
a screen reader finds it, so that a test clicks where the window really put it. Waits up to
SECONDS.
Usage: atspi_control.py PID WINDOW_TITLE button|field NAME [SECONDS]
The program must run with its accessibility bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
Exits 77 where pyatspi is missing, 1 when no such control shows in time."""
import sys
import time

try:
    import pyatspi
except ImportError:
    print("atspi_control.py: python3-pyatspi is not installed (scripts/bootstrap)", file=sys.stderr)
    sys.exit(77)

pid, title, kind, name = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
limit = time.monotonic() + (float(sys.argv[5]) if len(sys.argv) > 5 else 30)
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
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.get_process_id() != pid:
            continue
        for window in app:
            if showing(window) and window.name == title:
                return control_in(window)
    return None


while True:
    try:
        control = find()
    except Exception:  # a window going away mid-walk: look again
        control = None
    if control is not None:
        box = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if box.width > 0 and box.height > 0:
            print(box.x + box.width // 2, box.y + box.height // 2)
            sys.exit(0)
    if time.monotonic() > limit:
        print("atspi_control.py: no %s %r shown in %r" % (kind, name, title), file=sys.stderr)
        sys.exit(1)
    time.sleep(0.1)
