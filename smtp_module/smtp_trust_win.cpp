#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come before windows.h.
#include <wincrypt.h>

#include <string>

#include "smtp_module/smtp_trust.h"

namespace quendal::smtp {

std::string SystemRootsPem() {
    std::string pem;
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr) return pem;
    for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(store, c)) != nullptr;) {
        DWORD size = 0;
        if (!CryptBinaryToStringA(c->pbCertEncoded, c->cbCertEncoded, CRYPT_STRING_BASE64HEADER,
                                  nullptr, &size)) {
            continue;
        }
        std::string block(size, '\0');
        if (CryptBinaryToStringA(c->pbCertEncoded, c->cbCertEncoded, CRYPT_STRING_BASE64HEADER,
                                 block.data(), &size)) {
            block.resize(size);
            pem += block;
        }
    }
    CertCloseStore(store, 0);
    return pem;
}

bool CanCheckHost(const char* host) {
    in_addr v4;
    in6_addr v6;
    return InetPtonA(AF_INET, host, &v4) != 1 && InetPtonA(AF_INET6, host, &v6) != 1;
}

void SetTrust(CURL* e, const char* caFile) {
    // A revocation list that cannot be fetched (no network to its server, a private CA with
    // none) does not stop the mail; a certificate listed as revoked still does.
    curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (caFile[0] != '\0') {
        curl_easy_setopt(e, CURLOPT_CAINFO, caFile);
        return;
    }
    // Handed over, the roots make libcurl check the chain and the name itself, as with a CA
    // file: left to Schannel's default, the host decides, and Wine's let any CA through.
    std::string pem = SystemRootsPem();
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
}

}  // namespace quendal::smtp
