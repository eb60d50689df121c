#include <windows.h>
// bcrypt.h needs windows.h first.
#include <bcrypt.h>

#include <climits>
#include <cstring>

#include "smtp_module/smtp_digest.h"

namespace quendal::smtp {

void Sha256(const void* data, size_t size, unsigned char digest[32]) {
    std::memset(digest, 0, 32);
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) return;
    bool done = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
    while (done && size > 0) {
        const ULONG chunk = size > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(size);
        done = BCryptHashData(hash, bytes, chunk, 0) >= 0;
        bytes += chunk;
        size -= chunk;
    }
    unsigned char out[32];
    if (done && BCryptFinishHash(hash, out, sizeof out, 0) >= 0) std::memcpy(digest, out, 32);
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
}

}  // namespace quendal::smtp
