// A request to the submission mailbox with any sender, subject and body, as the tests want one.
#pragma once

#include <string>
#include <utility>

#include "form/submission_mail.h"
#include "mail/mail_request.h"

namespace quendal {

inline MailRequest SubmissionRequest(std::string from, std::string subject, std::string body,
                                     const MailAccount& account) {
    return MailRequest::Carrying(
        SubmissionMail{
            std::move(from), kSubmissionAddress, std::move(subject), std::move(body), false, {}},
        account);
}

}  // namespace quendal
