// The window's Convert without the window: version rule, validation, submission text. Shared
// by every command that needs the submission text of a form file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common.h"
#include "cli/submission_text.h"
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

// A template's read size: a block stays in the processor's cache while it is worked on.
inline constexpr size_t kTemplateBlockBytes = 1 << 17;

// A template file, read in blocks as the text is built, so that a large template never sits
// in memory whole (nor is mapped: a template cut short meanwhile must not kill the process).
// The bytes up to the end of the first kept line are read at Open, for the version text.
class TemplateSource {
  public:
    TemplateSource() = default;
    TemplateSource(TemplateSource&& other) noexcept;
    TemplateSource& operator=(TemplateSource&& other) noexcept;
    ~TemplateSource();

    // False, with the system's reason, when the file cannot be opened or read; what was read
    // before a read error is kept. The file is read `blockBytes` at a time.
    bool Open(const std::string& path, std::string* reason,
              size_t blockBytes = kTemplateBlockBytes);
    // The bytes read so far by Open: the whole first kept line, if the file has one.
    std::string_view head() const { return {buffer_.get(), used_}; }
    // Hands the file's bytes on, from the start, in pieces that end at a line end (the last
    // piece may not). One pass only. False when `take` says so, or with errno set on a read
    // error.
    bool ForEachPiece(const std::function<bool(std::string_view)>& take);

  private:
    bool ReadMore();  // appends a block; false at the end of the file or on an error
    int fd_ = -1;
    int error_ = 0;
    size_t blockBytes_ = kTemplateBlockBytes;
    // The bytes read and not yet handed on, [0, used_) of capacity_; never zero-filled.
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

struct Converted {
    int status = kExitOk;                   // not kExitOk: `message` says why
    std::string message;                    // UTF-8, for stderr, without a final line end
    std::vector<std::string> warnings;      // UTF-8, for stderr, even when status is kExitOk
    FormRecord record;                      // the form as read
    std::string versionText;                // the template's (CP932)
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

// The whole text at once (for a mail body).
std::string SubmissionText(const Converted& converted);

// The text written to `fd`, as CP932 or decoded to UTF-8; false with errno set on failure.
bool WriteSubmission(int fd, const Converted& converted, bool utf8);

}  // namespace quendal::cli
