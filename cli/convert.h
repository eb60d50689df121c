// What every command that needs the submission text of a form file shares: reading the form
// and its template, then the one Convert (form/convert.h), its refusals turned into the
// exceptions zrgtool reports.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "cli/common.h"
#include "form/form_record.h"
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

// A form file and its template, read for a Convert.
struct ConvertInput {
    std::string formPath;
    FormRecord record;
    FormVersionBlock version{};
    std::string templatePath;               // the template read; empty when there was none
    mutable TemplateSource templateSource;  // the template the text is built from (one pass)
};

// Throws FileError when the form file cannot be read, CommandFailed when a FIFO, a device or a
// folder stands where the template should be. A template that is not found or cannot be read
// is warned about on stderr and then read as empty (or as far as it could be read).
ConvertInput ReadConvertInput(const ConvertRequest& request);

// Each Convert throws, before any text, VersionRefused when the form's version differs from the
// template's, CommandFailed when a field holds a control character, FormInvalid when the form
// fails validation, CommandFailed (65, the template named) when the template holds none of the
// form's headers; a template read error throws FileError. One pass: the template is read as
// the text is built.

// The whole text at once, for a mail body: no half text goes anywhere. Without a template
// there is no text to mail: CommandFailed.
std::string SubmissionText(const ConvertInput& input);

// The text written to `fd`, as CP932 or decoded to UTF-8; without a template it is empty.
// False with errno set when it cannot be written.
bool WriteSubmission(int fd, const ConvertInput& input, bool utf8);

}  // namespace quendal::cli
