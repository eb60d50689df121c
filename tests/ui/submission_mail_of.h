// The mail the form window hands the confirmation window with its lines, for the windows'
// tests that start at the confirmation window.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "form/form_record.h"
#include "form/submission_mail.h"
#include "form/submission_text.h"

namespace quendal::testing {

inline SubmissionMail MailOf(const SubmissionLines& lines,
                             const std::string& from = "author@example.jp",
                             FormKind kind = FormKind::New, const std::string& author = {}) {
    FormRecord record{};
    record.kind = kind;
    std::memcpy(record.mail1, from.data(), std::min(from.size(), sizeof record.mail1 - 1));
    std::memcpy(record.name, author.data(), std::min(author.size(), sizeof record.name - 1));
    return MakeSubmissionMail(record, JoinLines(lines, "\r\n"));
}

}  // namespace quendal::testing
