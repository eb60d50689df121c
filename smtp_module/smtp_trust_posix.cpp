#include "smtp_module/smtp_trust.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace quendal::smtp {
namespace {

// The CA file joins the trust store that libcurl has already filled from the system's.
CURLcode OnSslContext(CURL*, void* sslContext, void* caFile) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (X509_STORE_load_locations(store, static_cast<const char*>(caFile), nullptr) != 1) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

}  // namespace

bool CanCheckHost(const char*) { return true; }

void SetTrust(CURL* e, const char* caFile) {
    if (caFile[0] == '\0') return;
    // The system's store stays through the hashed folder, which is searched only for the
    // issuer at hand; without one, the file joins the loaded bundle instead.
    char* systemFolder = nullptr;
    curl_easy_getinfo(e, CURLINFO_CAPATH, &systemFolder);
    if (systemFolder != nullptr && systemFolder[0] != '\0') {
        curl_easy_setopt(e, CURLOPT_CAINFO, caFile);
    } else {
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, caFile);
    }
}

}  // namespace quendal::smtp
