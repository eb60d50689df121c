// SHA-256 for the PKCE challenge, from the system's crypto library (smtp_digest_posix.cpp:
// OpenSSL, smtp_digest_win.cpp: CNG), kept in the module so that start-up links neither.
#pragma once

#include <cstddef>

namespace quendal::smtp {

// All zeros when the library fails, which no verifier's challenge is.
void Sha256(const void* data, size_t size, unsigned char digest[32]);

}  // namespace quendal::smtp
