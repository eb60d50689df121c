// The window's Convert without the window: version rule, validation, submission text. Shared
// by every command that needs the submission text of a form file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common.h"
#include "form/form_record.h"
#include "form/submission_text.h"
#include "form/template_source.h"

namespace quendal::cli {

struct ConvertRequest {
    std::string formPath;
    std::string templatePath;  // empty: the first form_au.def the template search finds
    bool utf8 = false;         // how the text is to be written
};

// The options that select a ConvertRequest: --template PATH, --utf8.
std::vector<OptionSpec> ConvertOptionSpecs();
// From parsed options and the form file's path.
ConvertRequest ConvertRequestFrom(const ParsedArgs& parsed, const std::string& formPath);

struct Converted {
    int status = kExitOk;                   // not kExitOk: `message` says why
    std::string message;                    // UTF-8, for stderr, without a final line end
    std::vector<std::string> warnings;      // UTF-8, for stderr, even when status is kExitOk
    FormRecord record;                      // the form as read
    std::string versionText;                // the template's (CP932)
    std::string templatePath;               // the template read; empty when there was none
    mutable TemplateSource templateSource;  // the template the text is built from (one pass)
};

// kExitIo when the form file cannot be read, kExitData when its version differs from the
// template's (the refusal message), kExitInvalid when it fails validation (its messages).
Converted ConvertForm(const ConvertRequest& request);

// Prints the warnings and, on failure, the message on stderr; returns the status.
int ReportConverted(const Converted& converted);

// The submission text of an accepted form, built as BuildSubmission does but streamed: every
// line followed by CR LF, in CP932, handed to `take` in pieces of whole lines (about
// `chunkBytes` each). Returns false as soon as `take` does, or on a read error (errno set).
// One pass: the template is read as it goes.
bool ForEachSubmissionChunk(const Converted& converted,
                            const std::function<bool(std::string_view)>& take,
                            size_t chunkBytes = kSubmissionChunkBytes);

// The whole text at once (for a mail body); false with errno set on a read error, so that no
// half text goes anywhere.
bool SubmissionText(const Converted& converted, std::string& text);

// The text written to `fd`, as CP932 or decoded to UTF-8; false with errno set on failure.
bool WriteSubmission(int fd, const Converted& converted, bool utf8);

}  // namespace quendal::cli
