// Checks that a record holds what the service requires; collects one message per failed rule.
#pragma once

#include <optional>
#include <string>

#include "form/form_fields.h"
#include "form/form_record.h"

namespace quendal {

// The rules in the order they are checked. A rule's number is what zrgtool validate exits with
// when it fails first, so the numbers never change.
enum ValidationRule : int {
    kRulesPassed = 0,
    kRuleAuthorNumber = 1,  // a change names the author number
    kRuleName = 2,
    kRuleNameReading = 3,
    kRuleHandle = 4,
    kRuleNotNameAndHandlePrivate = 5,
    kRuleMail = 6,
    kRuleUrl = 7,
    kRulePostalCode = 8,
    kRulePrefecture = 9,
    kRuleCity = 10,
    kRuleStreet = 11,
    kRulePhone = 12,
};
inline constexpr int kValidationRuleCount = 12;

// A rule's number as a plain int (0: passed), for the callers that count or exit with it.
using ValidationCode = int;

// `messages` is emptied, then gets one CP932 line (ending in LF) per failed rule; the first
// failed rule is returned.
ValidationRule ValidateForm(const FormRecord& record, std::string& messages);

// The field to mend when `code` failed first: the window puts the focus there. None for 0 and
// for a number that is no rule.
std::optional<Field> FieldToMend(ValidationCode code);

}  // namespace quendal
