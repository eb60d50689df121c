#!/usr/bin/env bash
# The Windows edition's start-up under Wine: quendal.exe until its form window has painted its
# first frame (QUENDAL_QUIT_WHEN_SHOWN ends it there) against bench/bare_dialog.exe, plain Qt
# widgets for the same 50 controls and menu bar, both cross-built by `make windows` and run
# from one folder with the same Qt DLLs, on a private Xvfb display under one running
# wineserver. Wall time, medians.
# Usage: bench/startup_under_wine.sh [BUILD_DIR] (a Linux build dir is passed by make bench; the
# Windows build is build/windows); RUNS=N sets the runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/windows
runs=${RUNS:-20}
cache=${QUENDAL_WIN_CACHE:-$HOME/.cache/quendal-windows}
staged=$(ls -d "$build"/_CPack_Packages/win64/ZIP/quendal-*-win64-portable 2>/dev/null | head -1 || true)
if [ -z "$staged" ] || [ ! -f "$build/bench/bare_dialog.exe" ]; then
    echo "startup under Wine: not measured, the Windows edition is not built (make windows)"
    exit 0
fi

work=$(mktemp -d)
source "$top/scripts/windows-wine"
cleanup() {
    wine_session_end
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

cp -a "$staged" "$work/app"
cp "$build/bench/bare_dialog.exe" "$work/app/"
cp "$top/res/form_au.def" "$work/app/"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
pristine=$cache/wine/pristine
[ -f "$pristine/.quendal-ready" ] || (wine_session "$pristine" && wine_session_end)
cp -a "$pristine" "$work/prefix"
wine_session "$work/prefix" ":$(cat "$work/display")"
export QUENDAL_QUIT_WHEN_SHOWN=1
cd "$work/app"

for program in quendal.exe bare_dialog.exe; do
    if ! timeout 60 "$WINE" "$program" >/dev/null 2>"$work/stderr"; then
        echo "startup under Wine: $program did not end by itself once shown" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
done

source "$top/bench/timing.bash"
time_pair "$WINE quendal.exe" "$WINE bare_dialog.exe"
ratio=$(awk -v a="$first_ms" -v b="$second_ms" 'BEGIN { printf "%.2f", a / b }')
echo "startup under Wine: until the window is shown, Xvfb, one wineserver ($how)"
printf '  %-18s %10s\n' "" "wall ms"
printf '  %-18s %10s\n' "quendal.exe" "$first_ms"
printf '  %-18s %10s\n' "bare Qt dialog" "$second_ms"
printf '  %-18s %10s    (goal: at most 1.3)\n' "ratio" "$ratio"
