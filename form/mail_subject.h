// The mail's subject, chosen by the form's kind: the mail layer knows no form.
#pragma once

#include <string>

#include "form/form_record.h"

namespace quendal {

// "作者登録申請" (CP932) for a new registration, "作者変更申請" for every other kind.
const std::string& SubmissionSubject(FormKind kind);

}  // namespace quendal
