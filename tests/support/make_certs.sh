#!/bin/sh
# make_certs.sh FOLDER: a test CA and the certificates the mail tests need, made afresh.
#   ca.pem                      the test CA (what MailCaFile points to)
#   localhost.pem, .key         for localhost and 127.0.0.1, signed by the CA
#   other.pem, .key             for mail.other.test only, signed by the CA
#   stranger.pem, .key          for localhost, signed by a CA that nobody trusts
# MAKE_CERTS_KEY=rsa makes RSA keys in place of P-256 (for Wine, whose certificate check
# refuses an ECDSA signature with an r or s shorter than 32 bytes: one set in about 64).
set -eu
cd "$1"
if [ "${MAKE_CERTS_KEY:-ec}" = rsa ]; then
    newkey="-newkey rsa:2048"
else
    newkey="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
fi
q() { openssl "$@" >/dev/null 2>&1; }
ca() {
    q req -x509 $newkey -nodes -days 2 -subj "/CN=$1" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        -keyout "$1.key" -out "$1.pem"
}
leaf() {  # NAME CA SAN
    q req $newkey -nodes -subj "/CN=$1" -keyout "$1.key" -out "$1.csr"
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
