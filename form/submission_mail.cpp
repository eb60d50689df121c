#include "form/submission_mail.h"

#include "form/mail_subject.h"

namespace quendal {

const char* const kSubmissionAddress = "author@zovaro.jp";

SubmissionMail MakeSubmissionMail(const FormRecord& record, std::string body) {
    return SubmissionMail{std::string(TextOf(record.mail1)), kSubmissionAddress,
                          SubmissionSubject(record.kind),    std::move(body),
                          !IsNewRegistration(record.kind),   std::string(TextOf(record.name))};
}

}  // namespace quendal
