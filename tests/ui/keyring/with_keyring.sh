#!/usr/bin/env bash
# Runs a test program in a private D-Bus session whose keyring is in the state MODE names, in a
# home folder of its own, so that no test ever meets the desktop's own keyring:
#   unlocked  gnome-keyring-daemon with an unlocked login keyring
#   stalled   the same daemon, stopped: it holds its name on the bus and never answers
#   none      a bus without any keyring
#   nobus     no bus at all
#   prompting the unlocked daemon with gcr-prompter beside it, which asks for the keyring's
#             password (quendal) when a locked keyring is to take one, on the display the
#             script is run on (tests/ui/screens/on_xvfb.sh)
# Usage: with_keyring.sh MODE PROGRAM [ARGS...]
set -euo pipefail

mode=$1
shift

home=$(mktemp -d /tmp/quendal-keyring-XXXXXX)
daemon=
cleanup() {
    if [ -n "$daemon" ]; then
        kill -CONT "$daemon" 2>/dev/null || true
        kill "$daemon" 2>/dev/null || true
        wait "$daemon" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

mkdir -m 700 "$home/run"
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/share
export XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
export QUENDAL_KEYRING_MODE=$mode
[ "$mode" = prompting ] || unset DISPLAY
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION

# A session bus that starts nothing by itself: the keyring is there only when started here.
cat >"$home/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$home/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

if [ "${1:-}" = "--inside" ]; then
    shift
    if [ "$mode" = prompting ]; then
        # The desktop's prompter, which the daemon finds on the bus.
        /usr/libexec/gcr-prompter >"$home/prompter.log" 2>&1 &
        prompter=$!
        trap 'kill "$prompter" 2>/dev/null || true; cleanup' EXIT
        for _ in $(seq 200); do
            if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                org.freedesktop.DBus.NameHasOwner string:org.gnome.keyring.SystemPrompter \
                2>/dev/null | grep -q 'boolean true'; then
                break
            fi
            sleep 0.05
        done
    fi
    printf 'quendal' | gnome-keyring-daemon --foreground --unlock --components=secrets \
        >"$home/daemon.log" 2>&1 &
    daemon=$!
    for _ in $(seq 200); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
            grep -q 'boolean true'; then
            break
        fi
        sleep 0.05
    done
    [ "$mode" = stalled ] && kill -STOP "$daemon"
    status=0
    "$@" || status=$?
    exit $status
fi

case $mode in
    nobus)
        export DBUS_SESSION_BUS_ADDRESS=unix:path=$home/no-bus
        "$@"
        ;;
    none)
        dbus-run-session --config-file="$home/bus.conf" -- "$@"
        ;;
    unlocked | stalled | prompting)
        # This script again, inside the session, to start the daemon there.
        dbus-run-session --config-file="$home/bus.conf" -- "$0" "$mode" --inside "$@"
        ;;
    *)
        echo "with_keyring.sh: unknown mode $mode" >&2
        exit 2
        ;;
esac
