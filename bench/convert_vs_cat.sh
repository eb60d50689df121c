#!/usr/bin/env bash
# Whole-process comparison: `zrgtool convert` of a 20 MB template against `cat` of the same
# file, both to /dev/null. Prints the median of each and their ratio.
# Usage: bench/convert_vs_cat.sh [BUILD_DIR] [SIZE_BYTES]; RUNS=N sets the runs, NO_HYPERFINE=1
# times with a plain loop even where hyperfine is installed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/default}
case $build in /*) ;; *) build="$top/$build" ;; esac
size=${2:-20000000}
zrgtool="$build/cli/zrgtool"
runs=${RUNS:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$top/bench/make_big_template.py" "$work/form_au.def" "$size"
# The template matches the form: its first line carries the form's edition.
"$zrgtool" create "$top/bench/big-form.json" -o "$work/form.zrg"
# The conversion must succeed, or we would time an error message.
"$zrgtool" convert "$work/form.zrg" --template "$work/form_au.def" >/dev/null
convert_cmd="$zrgtool convert $work/form.zrg --template $work/form_au.def"
cat_cmd="cat $work/form_au.def"
bytes=$(stat -c %s "$work/form_au.def")
lines=$(wc -l <"$work/form_au.def")

source "$top/bench/timing.bash"
time_pair "$convert_cmd" "$cat_cmd"
convert_ms=$first_ms
cat_ms=$second_ms

ratio=$(awk -v a="$convert_ms" -v b="$cat_ms" 'BEGIN { printf "%.2f", a / b }')
echo "convert vs cat: $bytes bytes, $lines lines ($how, median)"
printf '  %-18s %10s ms\n' "zrgtool convert" "$convert_ms" "cat" "$cat_ms"
printf '  %-18s %10s    (goal: at most 3)\n' "ratio" "$ratio"
