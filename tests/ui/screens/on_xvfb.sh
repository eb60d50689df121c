#!/usr/bin/env bash
# Runs a program on a display of its own: Xvfb at the size given, with openbox as its window
# manager, in a home and runtime folder of its own.
# Usage: on_xvfb.sh WIDTHxHEIGHT PROGRAM [ARGS...]
# Exits 77 (a skip for ctest) when Xvfb or openbox is missing or the display does not start.
set -euo pipefail

size=$1
shift
# Under AddressSanitizer: libxkbcommon-x11 (not ours) hands strndup the X server's atom names,
# which the strict interceptor then reads past their buffer while Qt connects to the display.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strndup=0"
for tool in Xvfb openbox xdotool xprop xwininfo; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "on_xvfb.sh: skipped: $tool is not installed (scripts/bootstrap installs it)" >&2
        exit 77
    fi
done

home=$(mktemp -d /tmp/quendal-xvfb-XXXXXX)
xvfb=
wm=
. "$(dirname "${BASH_SOURCE[0]}")/../../support/stop_process.sh"
cleanup() {
    stop "$wm"
    stop "$xvfb"
    rm -rf "$home"
}
trap 'rc=$?; cleanup; exit $rc' EXIT

mkdir -m 700 "$home/run"
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/share
export XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# Xvfb picks a free display itself and writes its number when it is ready.
exec 3>"$home/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset >"$home/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$home/display" ] && break
    sleep 0.05
done
if [ ! -s "$home/display" ]; then
    echo "on_xvfb.sh: skipped: Xvfb did not start:" >&2
    cat "$home/xvfb.log" >&2
    exit 77
fi
export DISPLAY=:$(head -n1 "$home/display")

openbox --sm-disable >"$home/openbox.log" 2>&1 &
wm=$!
# The window manager is up once it has named itself on the root window.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done

status=0
"$@" || status=$?
exit $status
