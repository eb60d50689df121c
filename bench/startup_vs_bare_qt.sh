#!/usr/bin/env bash
# Whole-process comparison: quendal's start-up until its form window has painted its first
# frame (QUENDAL_QUIT_WHEN_SHOWN ends it there) against bench/bare_dialog, plain Qt widgets for
# the same 50 controls and menu bar. Offscreen; wall time and peak resident memory, medians.
# Usage: bench/startup_vs_bare_qt.sh [BUILD_DIR]; RUNS=N sets the runs, NO_HYPERFINE=1 times
# with a plain loop even where hyperfine is installed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/default}
case $build in /*) ;; *) build="$top/$build" ;; esac
quendal="$build/app/quendal"
bare="$build/bench/bare_dialog"
runs=${RUNS:-30}

for program in "$quendal" "$bare"; do
    if [ ! -x "$program" ]; then
        echo "startup vs bare Qt: skipped, $program is not built (QUENDAL_BUILD_UI=OFF?)"
        exit 0
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Start-up reads the template from the current folder: the sample's, as a user has it.
cp "$top/res/form_au.def" "$work/"
cd "$work"
export QT_QPA_PLATFORM=offscreen QUENDAL_QUIT_WHEN_SHOWN=1

# Each must end by itself once shown, or we would time a hang.
for program in "$quendal" "$bare"; do
    if ! timeout 30 "$program" >/dev/null 2>"$work/stderr"; then
        echo "startup vs bare Qt: $program did not end by itself once shown" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
done

source "$top/bench/timing.bash"

median_rss_kb() {  # program: the median peak resident set size of $runs runs, in KiB
    local i
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -v "$1" 2>&1 >/dev/null | awk -F': *' '/Maximum resident set size/ { print $2 }'
    done | median
}

time_pair "$quendal" "$bare"
quendal_ms=$first_ms
bare_ms=$second_ms
quendal_kb=$(median_rss_kb "$quendal")
bare_kb=$(median_rss_kb "$bare")

time_ratio=$(awk -v a="$quendal_ms" -v b="$bare_ms" 'BEGIN { printf "%.2f", a / b }')
rss_ratio=$(awk -v a="$quendal_kb" -v b="$bare_kb" 'BEGIN { printf "%.2f", a / b }')
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo "startup vs bare Qt: until the window is shown, offscreen ($how; peak RSS by /usr/bin/time, median)"
printf '  %-18s %10s %14s\n' "" "wall ms" "peak RSS MiB"
printf '  %-18s %10s %14s\n' "quendal" "$quendal_ms" "$(mib "$quendal_kb")"
printf '  %-18s %10s %14s\n' "bare Qt dialog" "$bare_ms" "$(mib "$bare_kb")"
printf '  %-18s %10s %14s    (goal: at most 1.15 and 1.1)\n' "ratio" "$time_ratio" "$rss_ratio"
