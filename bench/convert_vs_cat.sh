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
cat >"$work/form.json" <<'JSON'
{
  "formVersion": "01.02.27版", "kind": 2, "authorNumber": "123456",
  "name": "見本 太郎", "nameReading": "みほん たろう", "handle1": "mihon",
  "mail1": "taro@example.jp", "url1": "https://example.jp/",
  "comment": ["小さな道具を作っています。\r\nよろしくお願いします。"],
  "postalCode": "1000001", "prefecture": "東京都", "city": "千代田区", "street": "千代田1-1",
  "building": "見本ビル", "phone": "03-0000-0000"
}
JSON
"$zrgtool" create "$work/form.json" -o "$work/form.zrg"
# The conversion must succeed, or we would time an error message.
"$zrgtool" convert "$work/form.zrg" --template "$work/form_au.def" >/dev/null
convert_cmd="$zrgtool convert $work/form.zrg --template $work/form_au.def"
cat_cmd="cat $work/form_au.def"
bytes=$(stat -c %s "$work/form_au.def")
lines=$(wc -l <"$work/form_au.def")

median_ms() {  # command...: the median wall time of $runs runs, in milliseconds
    local times=() i start end
    "$@" >/dev/null
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {
        m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%.2f", m / 1000 }'
}

if [ -z "${NO_HYPERFINE:-}" ] && command -v hyperfine >/dev/null 2>&1; then
    # Its chatter (cache warnings on a busy machine) only shows when it fails.
    if ! hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/times.json" \
            --output=null "$convert_cmd" "$cat_cmd" >"$work/hyperfine.log" 2>&1; then
        cat "$work/hyperfine.log" >&2
        exit 1
    fi
    read -r convert_ms cat_ms < <(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(" ".join("%.2f" % (x["median"] * 1000) for x in r))' "$work/times.json")
    how="hyperfine, $runs runs"
else
    # shellcheck disable=SC2086
    convert_ms=$(median_ms $convert_cmd)
    # shellcheck disable=SC2086
    cat_ms=$(median_ms $cat_cmd)
    how="date loop, $runs runs"
fi

ratio=$(awk -v a="$convert_ms" -v b="$cat_ms" 'BEGIN { printf "%.2f", a / b }')
echo "convert vs cat: $bytes bytes, $lines lines ($how, median)"
printf '  %-18s %10s ms\n' "zrgtool convert" "$convert_ms" "cat" "$cat_ms"
printf '  %-18s %10s    (goal: at most 3)\n' "ratio" "$ratio"
