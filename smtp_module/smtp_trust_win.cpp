#include "smtp_module/smtp_trust.h"

namespace quendal::smtp {

void SetTrust(CURL* e, const char* caFile) {
    // A revocation list that cannot be fetched (no network to its server, a private CA with
    // none) does not stop the mail; a certificate listed as revoked still does.
    curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (caFile[0] != '\0') curl_easy_setopt(e, CURLOPT_CAINFO, caFile);
}

}  // namespace quendal::smtp
