#!/bin/sh
# links_no_tls.sh MODULE PROGRAM...: the module needs libcurl and OpenSSL, no program does.
set -u
module=$1
shift
status=0
for lib in libcurl libssl; do
    ldd "$module" | grep -q "$lib" || { echo "the module does not link $lib?" >&2; status=1; }
done
for program in "$@"; do
    if ldd "$program" | grep -E 'libcurl|libssl|libcrypto|libgnutls'; then
        echo "$program links a TLS or SMTP library at start-up" >&2
        status=1
    fi
done
exit $status
