// Random bytes fit for secrets (a PKCE verifier, a sign-in's state), from the system's own
// source (secure_random_posix.cpp: getrandom; secure_random_win.cpp: BCryptGenRandom).
#pragma once

#include <cstddef>

namespace quendal {

// Fills `data`; throws MailException(ProviderFailed) when the system gives none.
void FillSecureRandom(unsigned char* data, size_t size);

}  // namespace quendal
