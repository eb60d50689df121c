#!/usr/bin/env bash
# Whole-process comparison: `zrgtool send` of a form whose submission text is about 1 MiB
# against curl's SMTP client sending the same mail data, both to one local aiosmtpd server.
# Before timing, one mail of each is compared byte for byte as the server stored it.
# Usage: bench/send_vs_curl.sh [BUILD_DIR] [TEMPLATE_BYTES]; RUNS=N sets the runs,
# NO_HYPERFINE=1 times with a plain loop even where hyperfine is installed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/default}
case $build in /*) ;; *) build="$top/$build" ;; esac
size=${2:-945000}
zrgtool="$build/cli/zrgtool"
runs=${RUNS:-20}
work=$(mktemp -d)
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill -INT "$server_pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

for tool in curl /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "send_vs_curl: $tool is missing" >&2; exit 1; }
done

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
"$zrgtool" convert "$work/form.zrg" --template "$work/form_au.def" >"$work/body.txt"

# The server: aiosmtpd keeping each mail as N.data (tests/mail/smtp_sink.py).
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir "$work/mails"
PYTHONPATH="$top/tests/mail" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m aiosmtpd -n \
    -l "127.0.0.1:$port" -c smtp_sink.Sink "$work/mails" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' \
        "$port" 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
    sleep 0.1
done

# curl sends the file as the mail data; zrgtool puts the Subject line in front (a blank
# before its CR LF) and ends the data with one more CR LF. curl ends a file that ends in
# CR LF with ".\r\n" alone, so the file gets that CR LF too and the stored mails are equal.
python3 - "$work/body.txt" "$work/mail.txt" <<'PY'
import sys
body = open(sys.argv[1], "rb").read()
subject = "作者変更申請".encode("cp932")  # the subject of a change form (kind 2)
open(sys.argv[2], "wb").write(b"Subject: " + subject + b" \r\n\r\n" + body + b"\r\n")
PY
send_cmd="$zrgtool send $work/form.zrg --template $work/form_au.def --server 127.0.0.1:$port"
curl_cmd="curl -s smtp://127.0.0.1:$port --mail-from taro@example.jp --mail-rcpt author@zovaro.jp -T $work/mail.txt"

$send_cmd
$curl_cmd
if ! cmp -s "$work/mails/1.data" "$work/mails/2.data"; then
    echo "send_vs_curl: the two mails differ as stored; not comparable" >&2
    cmp "$work/mails/1.data" "$work/mails/2.data" >&2 || true
    exit 1
fi
mail_bytes=$(stat -c %s "$work/mails/1.data")
body_bytes=$(stat -c %s "$work/body.txt")

median_ms() {  # command...: the median wall time of $runs runs, in milliseconds
    local times=() i start end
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
    if ! hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/times.json" \
            --output=null "$send_cmd" "$curl_cmd" >"$work/hyperfine.log" 2>&1; then
        cat "$work/hyperfine.log" >&2
        exit 1
    fi
    read -r send_ms curl_ms < <(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(" ".join("%.2f" % (x["median"] * 1000) for x in r))' "$work/times.json")
    how="hyperfine, $runs runs"
else
    # shellcheck disable=SC2086
    send_ms=$(median_ms $send_cmd)
    # shellcheck disable=SC2086
    curl_ms=$(median_ms $curl_cmd)
    how="date loop, $runs runs"
fi

ratio=$(awk -v a="$send_ms" -v b="$curl_ms" 'BEGIN { printf "%.2f", a / b }')
echo "send vs curl: body $body_bytes bytes, mail data $mail_bytes bytes, to aiosmtpd ($how, median)"
printf '  %-18s %10s ms\n' "zrgtool send" "$send_ms" "curl smtp" "$curl_ms"
printf '  %-18s %10s    (goal: at most 1)\n' "ratio" "$ratio"
