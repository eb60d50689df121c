#!/usr/bin/env bash
# Whole-process comparison: `zrgtool send` of a form whose submission text is about 1 MiB
# against curl's SMTP client sending the same mail data, both to a local aiosmtpd server.
# Before timing, one mail of each is compared byte for byte as the server stored it.
# Usage: bench/send_vs_curl.sh [BUILD_DIR] [TEMPLATE_BYTES]; RUNS=N sets the runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/default}
case $build in /*) ;; *) build="$top/$build" ;; esac
size=${2:-945000}
zrgtool="$build/cli/zrgtool"
runs=${RUNS:-20}
work=$(mktemp -d)
# Its sends are recorded in a data folder of the run's own, not the developer's sent record.
export XDG_DATA_HOME="$work/data"
server_pid=
stop_server() {
    if [ -n "$server_pid" ]; then
        kill -INT "$server_pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    fi
}
cleanup() {
    stop_server
    rm -rf "$work"
}
trap cleanup EXIT

for tool in curl /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "send_vs_curl: $tool is missing" >&2; exit 1; }
done

python3 "$top/bench/make_big_template.py" "$work/form_au.def" "$size"
# The template matches the form: its first line carries the form's edition.
"$zrgtool" create "$top/bench/big-form.json" -o "$work/form.zrg"
"$zrgtool" convert "$work/form.zrg" --template "$work/form_au.def" >"$work/body.txt"

# start_server HANDLER [ARG]: aiosmtpd on $port with that handler, once it listens.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start_server() {
    PYTHONPATH="$top/tests/support" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m aiosmtpd -n \
        -l "127.0.0.1:$port" -c "$@" >"$work/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do
        python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' \
            "$port" 2>/dev/null && return 0
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/server.log" >&2
    exit 1
}

send_cmd="$zrgtool send $work/form.zrg --template $work/form_au.def --server 127.0.0.1:$port --again -q"
curl_cmd="curl -s smtp://127.0.0.1:$port --mail-from taro@example.jp --mail-rcpt author@zovaro.jp -T $work/mail.txt"

# zrgtool's mail as the server stored it (tests/support/smtp_sink.py) becomes curl's upload: the
# same bytes, Date and Message-ID included, so the two stored mails compare whole. The timed
# runs then go to a server that discards them, so that no disk write joins the measurement.
mkdir "$work/mails"
start_server smtp_sink.Sink "$work/mails"
$send_cmd
cp "$work/mails/1.data" "$work/mail.txt"
$curl_cmd
stop_server
if ! cmp -s "$work/mails/1.data" "$work/mails/2.data"; then
    echo "send_vs_curl: the two mails differ as stored; not comparable" >&2
    cmp "$work/mails/1.data" "$work/mails/2.data" >&2 || true
    exit 1
fi
mail_bytes=$(stat -c %s "$work/mails/1.data")
body_bytes=$(stat -c %s "$work/body.txt")
start_server aiosmtpd.handlers.Sink

now_us() { local t; t=$(date +%s%N); echo $((t / 1000)); }
source "$top/bench/timing.bash"

# The server's own pace wanders more than the clients differ, so the two take turns (in
# alternating order) rather than running one series after the other.
: >"$work/send.us"
: >"$work/curl.us"
for ((i = -2; i < runs; i++)); do  # two rounds of warm-up
    order="send curl"
    if ((i % 2)); then order="curl send"; fi
    for which in $order; do
        cmd=$send_cmd
        [ "$which" = curl ] && cmd=$curl_cmd
        start=$(now_us)
        # shellcheck disable=SC2086
        $cmd >/dev/null
        end=$(now_us)
        if ((i >= 0)); then echo $((end - start)) >>"$work/$which.us"; fi
    done
done
send_ms=$(median <"$work/send.us" | awk '{ printf "%.2f", $1 / 1000 }')
curl_ms=$(median <"$work/curl.us" | awk '{ printf "%.2f", $1 / 1000 }')
how="$runs runs each, taking turns"

ratio=$(awk -v a="$send_ms" -v b="$curl_ms" 'BEGIN { printf "%.2f", a / b }')
echo "send vs curl: body $body_bytes bytes, mail data $mail_bytes bytes, to aiosmtpd ($how, median)"
printf '  %-18s %10s ms\n' "zrgtool send" "$send_ms" "curl smtp" "$curl_ms"
printf '  %-18s %10s    (goal: at most 1)\n' "ratio" "$ratio"
