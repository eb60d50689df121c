// The submission text: the template's lines with the author's data under the headers it knows
// (form/submission_headers.h). One builder makes it, as lines or streamed.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "form/form_record.h"
#include "form/submission_headers.h"

namespace quendal {

class TemplateSource;

// A quarter of a megabyte and a little: few writes, and a chunk that stays in the cache.
inline constexpr size_t kSubmissionChunkBytes = (1 << 18) + 4096;

// Every template line that the reader keeps, then the values of the header it is (if it is
// one), then an empty line. The text form puts CR LF after every line and hands it on in
// chunks of whole template lines; the lines form appends each line to a SubmissionLines.
class SubmissionTextBuilder {
  public:
    using Take = std::function<bool(std::string_view)>;

    // `take` gets each chunk (never empty) and returns false to stop. A chunk holds about
    // `chunkBytes` bytes, more for a line that needs more.
    SubmissionTextBuilder(const FormRecord& record, Take take,
                          size_t chunkBytes = kSubmissionChunkBytes);
    // Appends to `lines`, which must outlive the builder.
    SubmissionTextBuilder(const FormRecord& record, SubmissionLines& lines);
    ~SubmissionTextBuilder();
    SubmissionTextBuilder(const SubmissionTextBuilder&) = delete;
    SubmissionTextBuilder& operator=(const SubmissionTextBuilder&) = delete;

    // Every line of `piece`: template bytes from a line start, ending at a line end unless
    // they are the template's last. False as soon as `take` is.
    bool AddPiece(std::string_view piece);
    // Part of a line too long to be a header, whose rest begins the next piece (or ends the
    // text at Finish). Text form only.
    bool AddLinePart(std::string_view part);
    // One line as the reader keeps it (no line end, not a comment).
    bool AddLine(std::string_view line);
    // Hands on what is left; false when `take` is.
    bool Finish();
    // True once a line it was given is one of the headers (a chunk handed on before that line
    // was added may already be out).
    bool metHeader() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// The window's form: `lines` emptied, then filled from the kept lines of a loaded template.
void BuildSubmission(const std::vector<std::string>& templateLines, const FormRecord& record,
                     SubmissionLines& lines);

// The text of a template file, read as it is built (one pass over `source`); false as soon as
// `take` is; a read error throws FileError.
bool BuildSubmissionText(TemplateSource& source, const FormRecord& record,
                         const SubmissionTextBuilder::Take& take,
                         size_t chunkBytes = kSubmissionChunkBytes);

// Every line followed by `terminator`; a line's own CR LF pairs stay as they are.
std::string JoinLines(const SubmissionLines& lines, std::string_view terminator);

// The bytes of a text file: every LF written as CR LF, every other byte as it is.
std::string TextFileBytes(std::string_view lfText);

}  // namespace quendal
