#include "mail/mail_cancel.h"

#include <fcntl.h>
#include <unistd.h>

namespace quendal {

MailCancel::MailCancel() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        readFd_ = fds[0];
        writeFd_ = fds[1];
    }
}

MailCancel::~MailCancel() {
    if (readFd_ >= 0) close(readFd_);
    if (writeFd_ >= 0) close(writeFd_);
}

void MailCancel::Cancel() noexcept {
    if (cancelled_.exchange(true)) return;
    if (writeFd_ >= 0) {
        char c = 1;
        ssize_t ignored = write(writeFd_, &c, 1);
        (void)ignored;
    }
}

}  // namespace quendal
