#!/usr/bin/env bash
# Whole-process comparison: `zrgtool send` of the sample form over STARTTLS with sign-in
# against curl's SMTP client sending the same mail the same way, both to one local aiosmtpd
# (its certificate from a CA made here, sign-in required). Both load libcurl and OpenSSL at run
# time, so this is what a person's Send costs over what the SMTP library itself costs.
# Before timing, the two mails are compared byte for byte as the server stored them.
# Usage: bench/send_starttls_vs_curl.sh [BUILD_DIR]; RUNS=N sets the runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/default}
case $build in /*) ;; *) build="$top/$build" ;; esac
zrgtool="$build/cli/zrgtool"
runs=${RUNS:-30}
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

for tool in curl /usr/bin/python3 openssl; do
    command -v "$tool" >/dev/null || { echo "send_starttls_vs_curl: $tool is missing" >&2; exit 1; }
done

mkdir "$work/certs"
"$top/tests/support/make_certs.sh" "$work/certs"
"$zrgtool" create "$top/res/sample-form.json" -o "$work/form.zrg"
printf 's3cret pass\n' >"$work/password"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# start_server FOLDER: STARTTLS with sign-in required; "-" discards the mails.
start_server() {
    PYTHONPATH="$top/tests/support" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 \
        "$top/tests/support/tls_smtp_server.py" 127.0.0.1 "$port" "$1" starttls \
        "$work/certs/localhost.pem" "$work/certs/localhost.key" taro 's3cret pass' \
        >"$work/server.log" 2>&1 &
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

send_cmd="$zrgtool send $work/form.zrg --template $top/res/form_au.def --server localhost:$port --security starttls --user taro --password-file $work/password --ca-file $work/certs/ca.pem --again -q"

# zrgtool's mail as the server stored it becomes curl's upload: the same bytes, the same Date
# and Message-ID, so that the two stored mails can be compared whole.
mkdir "$work/mails"
start_server "$work/mails"
$send_cmd
cp "$work/mails/1.data" "$work/mail.txt"
# --capath keeps the system's trust store beside the test CA, as zrgtool's --ca-file does.
curl_args=(-s "smtp://localhost:$port" --ssl-reqd --cacert "$work/certs/ca.pem"
           --capath /etc/ssl/certs
           --user "taro:s3cret pass" --mail-from taro@example.jp --mail-rcpt author@zovaro.jp
           -T "$work/mail.txt")
curl "${curl_args[@]}"
stop_server
if ! cmp -s "$work/mails/1.data" "$work/mails/2.data"; then
    echo "send_starttls_vs_curl: the two mails differ as stored; not comparable" >&2
    cmp "$work/mails/1.data" "$work/mails/2.data" >&2 || true
    exit 1
fi
mail_bytes=$(stat -c %s "$work/mails/1.data")
start_server -

now_us() { local t; t=$(date +%s%N); echo $((t / 1000)); }
source "$top/bench/timing.bash"

# The two take turns (in alternating order): the server's pace wanders more than they differ.
: >"$work/send.us"
: >"$work/curl.us"
for ((i = -2; i < runs; i++)); do  # two rounds of warm-up
    order="send curl"
    if ((i % 2)); then order="curl send"; fi
    for which in $order; do
        start=$(now_us)
        if [ "$which" = send ]; then
            # shellcheck disable=SC2086
            $send_cmd >/dev/null
        else
            curl "${curl_args[@]}" >/dev/null
        fi
        end=$(now_us)
        if ((i >= 0)); then echo $((end - start)) >>"$work/$which.us"; fi
    done
done
send_ms=$(median <"$work/send.us" | awk '{ printf "%.2f", $1 / 1000 }')
curl_ms=$(median <"$work/curl.us" | awk '{ printf "%.2f", $1 / 1000 }')

ratio=$(awk -v a="$send_ms" -v b="$curl_ms" 'BEGIN { printf "%.2f", a / b }')
echo "send over STARTTLS with sign-in vs curl: mail data $mail_bytes bytes, to aiosmtpd ($runs runs each, taking turns, median)"
printf '  %-18s %10s ms\n' "zrgtool send" "$send_ms" "curl smtp" "$curl_ms"
printf '  %-18s %10s    (goal: at most 1.1)\n' "ratio" "$ratio"
