# Shared by the bench/*.sh comparisons (sourced, not run): medians and paired timings.
# The caller sets $runs and $work.

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{a[NR]=$1} END { print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2 }'; }

# command...: the median wall time of $runs runs, in milliseconds.
median_ms() {
    local i start end
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        echo $(((end - start) / 1000))
    done | median | awk '{ printf "%.2f", $1 / 1000 }'
}

# time_pair "COMMAND A" "COMMAND B": sets first_ms, second_ms (medians) and how. hyperfine when
# installed (NO_HYPERFINE=1 forces the plain loop); a command is split at blanks.
time_pair() {
    if [ -z "${NO_HYPERFINE:-}" ] && command -v hyperfine >/dev/null 2>&1; then
        # Its chatter (cache warnings on a busy machine) only shows when it fails.
        if ! hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/times.json" \
                --output=null "$1" "$2" >"$work/hyperfine.log" 2>&1; then
            cat "$work/hyperfine.log" >&2
            exit 1
        fi
        read -r first_ms second_ms < <(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(" ".join("%.2f" % (x["median"] * 1000) for x in r))' "$work/times.json")
        how="hyperfine, $runs runs"
    else
        # shellcheck disable=SC2086
        first_ms=$(median_ms $1)
        # shellcheck disable=SC2086
        second_ms=$(median_ms $2)
        how="date loop, $runs runs"
    fi
}
