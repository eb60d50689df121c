/*
 * Assembles a submission's mail from its parts, moving the body instead of copying it; the record
 * overload takes the sender from mail1, up to its first NUL.
 */
#include "form/submission_mail.h"

#include "form/mail_subject.h"

namespace quendal {

const char* const kSubmissionAddress = "author@zovaro.jp";

SubmissionMail MakeSubmissionMail(std::string_view senderAddress, FormKind kind, std::string body) {
    return SubmissionMail{std::string(senderAddress), kSubmissionAddress, SubmissionSubject(kind),
                          std::move(body)};
}

SubmissionMail MakeSubmissionMail(const FormRecord& record, std::string body) {
    return MakeSubmissionMail(TextOf(record.mail1), record.kind, std::move(body));
}

}  // namespace quendal
