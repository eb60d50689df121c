// The mail a submission goes as, the same from the form window and from zrgtool: the mail
// layer carries it and knows no form.
#pragma once

#include <string>
#include <string_view>

#include "form/form_record.h"

namespace quendal {

// The service's submission mailbox; the one place it is written down.
extern const char* const kSubmissionAddress;

struct SubmissionMail {
    std::string from;     // the form's first mail address; may be empty
    std::string to;       // kSubmissionAddress
    std::string subject;  // CP932, chosen by the form's kind (SubmissionSubject)
    std::string body;     // the submission text, CP932, each line ended by CR LF
    // What the sent record keeps beside the mail.
    bool change = false;  // a change of an entry, not a new registration
    std::string author;   // the form's name, CP932
};

// From the record's first mail address, the subject its kind chooses, its name.
SubmissionMail MakeSubmissionMail(const FormRecord& record, std::string body);

}  // namespace quendal
