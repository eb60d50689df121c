// The window's Convert without the window: version rule, validation, submission text. Shared
// by every command that needs the submission text of a form file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common.h"
#include "form/form_record.h"

namespace quendal::cli {

struct ConvertRequest {
    std::string formPath;
    std::string templatePath;  // empty: form_au.def in the current directory, silently
    bool utf8 = false;         // how the text is to be written
};

// The options that select a ConvertRequest: --template PATH, --utf8.
std::vector<OptionSpec> ConvertOptionSpecs();
// From parsed options and the form file's path.
ConvertRequest ConvertRequestFrom(const ParsedArgs& parsed, const std::string& formPath);

// A template file's bytes, read whole (not mapped: a template cut short by someone else while
// we run must not kill the process).
class TemplateBytes {
  public:
    // False, with the system's reason, when the file cannot be opened or read to its end; the
    // bytes are then empty, or what was read before the error.
    bool Open(const std::string& path, std::string* reason);
    std::string_view bytes() const { return std::string_view(data_.get(), size_); }

  private:
    std::unique_ptr<char[]> data_;  // left uninitialised: it is read over at once
    size_t size_ = 0;
};

struct Converted {
    int status = kExitOk;               // not kExitOk: `message` says why
    std::string message;                // UTF-8, for stderr, without a final line end
    std::vector<std::string> warnings;  // UTF-8, for stderr, even when status is kExitOk
    FormRecord record;                  // the form as read
    std::string versionText;            // the template's (CP932)
    TemplateBytes templateBytes;        // the template the text is built from
};

// kExitIo when the form file cannot be read, kExitData when its version differs from the
// template's (the refusal message), kExitInvalid when it fails validation (its messages).
Converted ConvertForm(const ConvertRequest& request);

// Prints the warnings and, on failure, the message on stderr; returns the status.
int ReportConverted(const Converted& converted);

// The submission text of an accepted form, built as BuildSubmission does but streamed: every
// line followed by CR LF, in CP932, handed to `take` in pieces of whole lines (about 256 KB
// each). Returns false as soon as `take` does.
bool ForEachSubmissionChunk(const Converted& converted,
                            const std::function<bool(std::string_view)>& take);

// The whole text at once (for a mail body).
std::string SubmissionText(const Converted& converted);

// The text written to `fd`, as CP932 or decoded to UTF-8; false with errno set on failure.
bool WriteSubmission(int fd, const Converted& converted, bool utf8);

}  // namespace quendal::cli
