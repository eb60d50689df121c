// Builds the submission text: the template's lines with the author's data under known headers.
#pragma once

#include <string>
#include <vector>

#include "form/form_record.h"

namespace quendal {

// Lines without line ends; the comment entry may itself hold CR LF pairs.
using SubmissionLines = std::vector<std::string>;

void BuildSubmission(const std::vector<std::string>& templateLines, const FormRecord& record,
                     SubmissionLines& lines);

// The thirteen header lines the builder knows, in CP932, in their fixed order.
const std::vector<std::string>& SubmissionHeaders();

// The mark appended to a private value: "(非公開)" in CP932.
const std::string& PrivateMark();

}  // namespace quendal
