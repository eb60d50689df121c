#!/usr/bin/python3
"""Walks every window of a11y_probe over AT-SPI, as a screen reader meets them, and fails on
any shown control without a name. Usage: a11y_names.py PROBE FORM_AU_DEF
Exits 77 (a skip for ctest) where pyatspi is missing."""
import subprocess
import sys
import time

try:
    import pyatspi
except ImportError:
    print("a11y_names.py: skipped: python3-pyatspi is not installed (scripts/bootstrap)")
    sys.exit(77)

CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_PAGE_TAB,
}
WINDOWS = 9  # form, help, about, confirmation, mail server, ﾒｰﾙ設定, password, 送信履歴, 送信中…

probe = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
try:
    if probe.stdout.readline().strip() != b"ready":
        print("FAIL: the probe did not show its windows")
        sys.exit(1)
    app = None
    for _ in range(100):
        for candidate in pyatspi.Registry.getDesktop(0):
            if candidate is not None and candidate.get_process_id() == probe.pid:
                app = candidate
        if app is not None and app.childCount >= WINDOWS:
            break
        time.sleep(0.1)
    if app is None:
        print("FAIL: the program never appeared on the accessibility bus")
        sys.exit(1)

    unnamed, controls, windows = [], 0, []

    def walk(node, window):
        global controls
        if node is None or not node.getState().contains(pyatspi.STATE_SHOWING):
            return
        if node.getRole() in CONTROLS:
            controls += 1
            if not (node.name or "").strip():
                unnamed.append("%s: %s" % (window, node.getRoleName()))
        for child in node:
            walk(child, window)

    for window in app:
        if window is None or not window.getState().contains(pyatspi.STATE_SHOWING):
            continue
        windows.append(window.name)
        walk(window, window.name)
    print("windows: %s" % ", ".join(windows))
    print("%d controls, %d without a name" % (controls, len(unnamed)))
    for line in unnamed:
        print("FAIL: unnamed %s" % line)
    if len(windows) < WINDOWS:
        print("FAIL: %d windows shown, %d expected" % (len(windows), WINDOWS))
        sys.exit(1)
    sys.exit(1 if unnamed else 0)
finally:
    probe.stdin.close()
    try:
        probe.wait(timeout=10)
    except subprocess.TimeoutExpired:
        probe.kill()
