// The window's Convert without the window: version rule, validation, submission text. Shared
// by every command that needs the submission text of a form file.
#pragma once

#include <functional>
#include <stdexcept>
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

// A form that fails validation, where the command needs a valid one.
class FormInvalid : public std::runtime_error {
  public:
    explicit FormInvalid(std::string messages)
        : std::runtime_error("the form fails validation"), messages_(std::move(messages)) {}
    // ValidateForm's messages, CP932, each line ending in LF.
    const std::string& messages() const { return messages_; }

  private:
    std::string messages_;
};

struct Converted {
    FormRecord record;                      // the form as read
    std::string versionText;                // the template's (CP932)
    std::string templatePath;               // the template read; empty when there was none
    mutable TemplateSource templateSource;  // the template the text is built from (one pass)
};

// An accepted form and its template. Throws FileError when the form file cannot be read,
// VersionRefused when its version differs from the template's, FormInvalid when it fails
// validation. A template that is not found or cannot be read is warned about on stderr and
// then read as empty (or as far as it could be read).
Converted ConvertForm(const ConvertRequest& request);

// The submission text of an accepted form, built as BuildSubmission does but streamed: every
// line followed by CR LF, in CP932, handed to `take` in pieces of whole lines (about
// `chunkBytes` each). Returns false as soon as `take` does; a read error throws FileError.
// One pass: the template is read as it goes.
bool ForEachSubmissionChunk(const Converted& converted,
                            const std::function<bool(std::string_view)>& take,
                            size_t chunkBytes = kSubmissionChunkBytes);

// The whole text at once (for a mail body); a read error throws FileError, so that no half
// text goes anywhere.
std::string SubmissionText(const Converted& converted);

// The text written to `fd`, as CP932 or decoded to UTF-8; false with errno set when it cannot
// be written (a template read error throws FileError).
bool WriteSubmission(int fd, const Converted& converted, bool utf8);

}  // namespace quendal::cli
