/*
 * Converts both subjects to CP932 on the first call and returns references that stay valid until
 * exit.
 */
#include "form/mail_subject.h"

#include "platform/cp932.h"

namespace quendal {

const std::string& SubmissionSubject(FormKind kind) {
    static const std::string registration = Cp932FromUtf8("作者登録申請");
    static const std::string change = Cp932FromUtf8("作者変更申請");
    return IsNewRegistration(kind) ? registration : change;
}

}  // namespace quendal
