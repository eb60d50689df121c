#!/usr/bin/env bash
# The real program on a real display (run inside on_xvfb.sh): its window, frame and all, lies
# inside the screen, and is as tall as the form or as the screen, whichever is less.
# Usage: xvfb_fit.sh QUENDAL TEMPLATE SCALE EXPECT
#   EXPECT: fits (the window shows the whole form) or scrolls (it takes the screen's height)
# With QUENDAL_SCREENSHOTS set to a folder, the screen is kept there as WIDTHxHEIGHT@SCALE.png
# (ImageMagick's import), to look at.
set -euo pipefail

quendal=$1 template=$2 scale=$3 expect=$4

work=$(mktemp -d /tmp/quendal-fit-XXXXXX)
pid=
. "$(dirname "${BASH_SOURCE[0]}")/../../support/stop_process.sh"
cleanup() {
    stop "$pid"
    rm -rf "$work"
}
trap 'rc=$?; cleanup; exit $rc' EXIT
cp "$template" "$work/form_au.def"
(cd "$work" && QT_SCALE_FACTOR=$scale exec "$quendal") >"$work/quendal.log" 2>&1 &
pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n1)
[ -n "$window" ] || {
    echo "no window came up" >&2
    cat "$work/quendal.log" >&2
    exit 1
}
# The frame extents arrive once the manager has framed the window; a moment for the window's
# own answer to them.
frame=
for _ in $(seq 100); do
    frame=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
    [ -n "$frame" ] && break
    sleep 0.05
done
# The window answers the frame by moving or sizing itself: measured once its geometry has held
# for five reads in a row (bounded).
geometry() { xwininfo -id "$window" 2>/dev/null | grep -E 'Absolute|Width|Height' | tr -d ' \n'; }
last= same=0
for _ in $(seq 200); do
    now=$(geometry)
    if [ -n "$now" ] && [ "$now" = "$last" ]; then
        same=$((same + 1))
        [ $same -ge 5 ] && break
    else
        same=0
    fi
    last=$now
    sleep 0.05
done
IFS=, read -r left right top bottom <<<"${frame:-0,0,0,0}"

value() { sed -n "s/^ *$1: *//p"; }
info=$(xwininfo -id "$window")
x=$(value 'Absolute upper-left X' <<<"$info")
y=$(value 'Absolute upper-left Y' <<<"$info")
w=$(value 'Width' <<<"$info")
h=$(value 'Height' <<<"$info")
root=$(xwininfo -root)
sw=$(value 'Width' <<<"$root")
sh=$(value 'Height' <<<"$root")

outer_x=$((x - left)) outer_y=$((y - top))
outer_w=$((w + left + right)) outer_h=$((h + top + bottom))
echo "screen ${sw}x${sh} scale $scale: window ${w}x${h} at $x,$y, frame ${outer_w}x${outer_h} at $outer_x,$outer_y"
if [ -n "${QUENDAL_SCREENSHOTS:-}" ]; then
    mkdir -p "$QUENDAL_SCREENSHOTS"
    import -silent -window root "$QUENDAL_SCREENSHOTS/${sw}x${sh}@$scale.png"
fi

fail=0
if [ "$outer_x" -lt 0 ] || [ "$outer_y" -lt 0 ] || [ $((outer_x + outer_w)) -gt "$sw" ] ||
    [ $((outer_y + outer_h)) -gt "$sh" ]; then
    echo "FAIL: the window runs off the screen" >&2
    fail=1
fi
case $expect in
    fits) ;;
    scrolls)
        # A window that scrolls uses the height there is (to a pixel or two of rounding when
        # the scale is not whole).
        if [ "$outer_h" -lt $((sh - 2)) ]; then
            echo "FAIL: a scrolling window ${outer_h} high on a screen ${sh} high" >&2
            fail=1
        fi
        ;;
esac
[ "$fail" = 0 ] || cat "$work/quendal.log" >&2
exit $fail
