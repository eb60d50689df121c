#include "mail/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "mail/mail_failure.h"

namespace quendal {

void FillSecureRandom(unsigned char* data, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = getrandom(data + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            throw MailException(MailFailure::ProviderFailed, {}, {},
                                std::string("getrandom: ") + std::strerror(errno));
        }
        got += static_cast<size_t>(n);
    }
}

}  // namespace quendal
