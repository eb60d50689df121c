// Windows: no pipe to wake the delivery; it asks IsCancelled() every 50 ms instead.
#include "mail/mail_cancel.h"

namespace quendal {

MailCancel::MailCancel() = default;

MailCancel::~MailCancel() = default;

void MailCancel::Cancel() noexcept { cancelled_.store(true); }

}  // namespace quendal
