#!/usr/bin/env bash
# The AT-SPI walk of every window (run inside on_xvfb.sh), in a D-Bus session of its own, with
# Qt's accessibility bridge on as a screen reader would have it.
# Usage: a11y_test.sh PROBE FORM_AU_DEF
set -euo pipefail
if [ "${1:-}" != --inside ]; then
    command -v dbus-run-session >/dev/null ||
        { echo "a11y_test.sh: skipped: dbus-run-session is missing" >&2; exit 77; }
    exec dbus-run-session -- "$0" --inside "$@"
fi
shift
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset NO_AT_BRIDGE
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/a11y_names.py" "$@"
