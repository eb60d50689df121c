// Builds the submission text: the template's lines with the author's data under known headers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "form/form_record.h"

namespace quendal {

// Lines without line ends; the comment entry may itself hold CR LF pairs.
using SubmissionLines = std::vector<std::string>;

void BuildSubmission(const std::vector<std::string>& templateLines, const FormRecord& record,
                     SubmissionLines& lines);

// False for a line that cannot be a header (every header is bracketed): a cheap test first.
inline bool CouldBeHeader(std::string_view line) { return !line.empty() && line.front() == '['; }

// Appends the values that follow `templateLine` when it is one of the headers below, else
// nothing. BuildSubmission puts them between each template line and its empty separator line;
// a caller that streams the text does the same.
void AppendHeaderValues(std::string_view templateLine, const FormRecord& record,
                        SubmissionLines& lines);

// The thirteen header lines the builder knows, in CP932, in their fixed order.
const std::vector<std::string>& SubmissionHeaders();

// The mark appended to a private value: "(非公開)" in CP932.
const std::string& PrivateMark();

}  // namespace quendal
