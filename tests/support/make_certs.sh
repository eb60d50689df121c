#!/bin/sh
# make_certs.sh FOLDER: a test CA and the certificates the mail tests need, made afresh.
#   ca.pem                      the test CA (what MailCaFile points to)
#   localhost.pem, .key         for localhost and 127.0.0.1, signed by the CA
#   other.pem, .key             for mail.other.test only, signed by the CA
#   stranger.pem, .key          for localhost, signed by a CA that nobody trusts
set -eu
cd "$1"
q() { openssl "$@" >/dev/null 2>&1; }
ca() {
    q req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=$1" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        -keyout "$1.key" -out "$1.pem"
}
leaf() {  # NAME CA SAN
    q req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$1" -keyout "$1.key" -out "$1.csr"
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" \
        >"$1.ext"
    q x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 2 \
        -extfile "$1.ext" -out "$1.pem"
}
ca ca
ca nobody-ca
leaf localhost ca "DNS:localhost,IP:127.0.0.1"
leaf other ca "DNS:mail.other.test"
leaf stranger nobody-ca "DNS:localhost,IP:127.0.0.1"
