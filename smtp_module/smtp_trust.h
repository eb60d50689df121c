// Which certificates the exchange trusts: the system's, and the user's CA file when one is set.
#pragma once

#include <curl/curl.h>

namespace quendal::smtp {

// `caFile` is "" for none. OpenSSL: the file joins the system's store. Windows (Schannel): the
// file alone is trusted, as Schannel has no way to add to the system's store for one call.
void SetTrust(CURL* easy, const char* caFile);

}  // namespace quendal::smtp
