// The window's Convert without the window: version rule, validation, submission text. Shared
// by every command that needs the submission text of a form file.
#pragma once

#include <string>
#include <vector>

#include "cli/common.h"
#include "form/form_record.h"
#include "form/submission.h"

namespace quendal::cli {

struct ConvertRequest {
    std::string formPath;
    std::string templatePath;  // empty: form_au.def in the current directory, silently
    bool utf8 = false;         // how the joined text is to be written
};

// The options that select a ConvertRequest: --template PATH, --utf8.
std::vector<OptionSpec> ConvertOptionSpecs();
// From parsed options and the form file's path.
ConvertRequest ConvertRequestFrom(const ParsedArgs& parsed, const std::string& formPath);

struct Converted {
    int status = kExitOk;               // not kExitOk: `message` says why, `lines` are empty
    std::string message;                // UTF-8, for stderr, without a final line end
    std::vector<std::string> warnings;  // UTF-8, for stderr, even when status is kExitOk
    FormRecord record;                  // the form as read
    SubmissionLines lines;              // CP932
};

// kExitIo when the form file cannot be read, kExitData when its version differs from the
// template's (the refusal message), kExitInvalid when it fails validation (its messages).
Converted ConvertForm(const ConvertRequest& request);

// Every line followed by CR LF, as CP932 bytes, or decoded to UTF-8.
std::string JoinWithCrLf(const SubmissionLines& lines, bool utf8);

// Prints the warnings and, on failure, the message on stderr; returns the status.
int ReportConverted(const Converted& converted);

}  // namespace quendal::cli
