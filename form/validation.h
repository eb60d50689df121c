// Checks that a record holds what the service requires; collects one message per failed rule.
#pragma once

#include <string>

#include "form/form_record.h"

namespace quendal {

// 0 when the record passes, else the code (1 to 12) of the first failed rule.
using ValidationCode = int;

// `messages` is emptied, then gets one CP932 line (ending in LF) per failed rule.
ValidationCode ValidateForm(const FormRecord& record, std::string& messages);

// The id of the main window's control that takes the focus when `code` failed first; 0 for 0.
int FocusControlFor(ValidationCode code);

}  // namespace quendal
