// Which certificates the exchange trusts: the system's, and the user's CA file when one is set.
#pragma once

#include <curl/curl.h>

#include <string>

namespace quendal::smtp {

// `caFile` is "" for none. OpenSSL: the file joins the system's store. Windows (Schannel): the
// file alone is trusted, as Schannel has no way to add to the system's store for one call;
// without one, the system's trusted roots are handed to libcurl, so that it checks the chain
// and the host name itself wherever the program runs.
void SetTrust(CURL* easy, const char* caFile);

// Whether the certificate can be matched to `host`: on Windows not for an IP address (libcurl
// matches the certificate's names there, not its addresses); BadSetting with the detail
// kQuendalSmtpHostNotCheckable is given in its place.
bool CanCheckHost(const char* host);

// The system's ROOT store as PEM certificates; only the Windows side has one to give.
std::string SystemRootsPem();

}  // namespace quendal::smtp
