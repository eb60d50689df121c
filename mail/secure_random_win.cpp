/*
 * Fills the caller's buffer from the system's preferred generator, in pieces whose length fits a
 * ULONG.
 */
#include <windows.h>
// bcrypt.h needs windows.h first.
#include <bcrypt.h>

#include <climits>
#include <cstdio>
#include <string>

#include "mail/mail_failure.h"
#include "mail/secure_random.h"

namespace quendal {

void FillSecureRandom(unsigned char* data, size_t size) {
    while (size > 0) {
        // size_t is wider than ULONG on 64-bit Windows: a plain cast of 4294967296 would give 0,
        // and the loop would never advance.
        const ULONG chunk = size > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(size);
        const NTSTATUS status =
            BCryptGenRandom(nullptr, data, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
            throw MailException(MailFailure::ProviderFailed, {}, {},
                                std::string("BCryptGenRandom: ") + code);
        }
        data += chunk;
        size -= chunk;
    }
}

}  // namespace quendal
