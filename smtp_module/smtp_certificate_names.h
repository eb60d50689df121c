// The host names a server's certificate is for, for the failure that says it is another's.
#pragma once

#include <curl/curl.h>

#include <string>

namespace quendal::smtp {

// Its subject alternative names (DNS and IP), else its subject's CN; empty when libcurl kept
// no certificate.
std::string CertificateNames(CURL* easy);

}  // namespace quendal::smtp
