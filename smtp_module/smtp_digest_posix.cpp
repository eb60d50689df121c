#include "smtp_module/smtp_digest.h"

#include <openssl/evp.h>

#include <cstring>

namespace quendal::smtp {

void Sha256(const void* data, size_t size, unsigned char digest[32]) {
    unsigned int length = 32;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) {
        std::memset(digest, 0, 32);
    }
}

}  // namespace quendal::smtp
