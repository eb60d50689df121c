#!/usr/bin/env bash
# Peak memory (max RSS) of `zrgtool convert` to /dev/null: a 1 MB template, then the same with
# 1 GiB of text before its first header, then with one line of 1 GiB there. The held text is
# bounded, so the three should be within a few MiB of each other.
# Usage: bench/convert_memory.sh [BUILD_DIR] [BIG_BYTES]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/default}
case $build in /*) ;; *) build="$top/$build" ;; esac
big=${2:-1073741824}
zrgtool="$build/cli/zrgtool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$top/bench/make_big_template.py" "$work/small.def" 1000000
"$zrgtool" create "$top/bench/big-form.json" -o "$work/form.zrg"
first=$(head -n 1 "$work/small.def")

# KiB at the peak, and the seconds taken; the conversion must succeed.
peak() {
    /usr/bin/time -f '%M %e' -o "$work/time" "$zrgtool" convert "$work/form.zrg" \
        --template "$1" >/dev/null
    read -r kib seconds <"$work/time"
    printf '  %-36s %8d KiB %7s s\n' "$2" "$kib" "$seconds"
}

echo "convert's peak memory (max RSS)"
peak "$work/small.def" "1 MB template"
{
    printf '%s\n' "$first"
    { yes 'text before the headers, held by no one' || true; } | head -c "$big"
    tail -n +2 "$work/small.def"
} >"$work/lines.def"
peak "$work/lines.def" "$((big >> 20)) MiB of lines before the headers"
rm "$work/lines.def"
{
    printf '%s\n' "$first"
    head -c "$big" /dev/zero | tr '\0' x
    printf '\n'
    tail -n +2 "$work/small.def"
} >"$work/line.def"
peak "$work/line.def" "a line of $((big >> 20)) MiB before them"
