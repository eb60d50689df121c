// A template file read in blocks as the submission text is built, so that a large template
// never sits in memory whole (nor is mapped: a template cut short meanwhile must not kill the
// process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/file_error.h"

namespace quendal {

// A template's read size: a block stays in the processor's cache while it is worked on.
inline constexpr size_t kTemplateBlockBytes = 1 << 17;
// Open holds comments and the first kept line up to this; past it the file is read through for
// the version text and then read again from its start.
inline constexpr size_t kHeldHeadBytes = 1 << 20;

// A template larger than its reader takes: refused before it is held whole.
class TemplateTooLarge : public std::runtime_error {
  public:
    TemplateTooLarge(const std::string& path, uint64_t limit)
        : std::runtime_error(path + ": a template over " + std::to_string(limit) +
                             " bytes is not read"),
          path_(path),
          limit_(limit) {}
    const std::string& path() const { return path_; }
    uint64_t limit() const { return limit_; }

  private:
    std::string path_;
    uint64_t limit_;
};

// The bytes up to the end of the first kept line are read at Open, for the version text.
class TemplateSource {
  public:
    TemplateSource() = default;
    TemplateSource(TemplateSource&& other) noexcept;
    TemplateSource& operator=(TemplateSource&& other) noexcept;
    ~TemplateSource();

    // Throws FileError when the file cannot be opened or read; what was read before a read
    // error is kept, and the text is then built from it. The file is read `blockBytes` at a
    // time. A file larger than `maxBytes` throws TemplateTooLarge: at Open by its size, or as
    // soon as more is read (a file that grows, or one whose size the system does not tell).
    void Open(const std::string& path, size_t blockBytes = kTemplateBlockBytes,
              uint64_t maxBytes = UINT64_MAX);
    // The file that Open opened; empty before, and when it could not be opened.
    const std::string& path() const { return path_; }
    // The bytes read so far by Open: the whole first kept line, if the file has one (none when
    // that was over kHeldHeadBytes and the file was read again from its start).
    std::string_view head() const { return {buffer_.get(), used_}; }
    // The version text of the template, from head().
    std::string VersionText() const;
    // Hands the file's bytes on, from the start, in pieces that end at a line end (the last
    // piece may not), up to the end (Rewind starts again). False when `take` says so; a read error
    // throws FileError (a write error of `take`'s is then never mistaken for it).
    bool ForEachPiece(const std::function<bool(std::string_view)>& take);
    // The same, but a line that reaches `longLine` bytes is handed on in parts, each with
    // `lineGoesOn` set; the piece after them begins with the rest of that line.
    bool ForEachPart(const std::function<bool(std::string_view, bool lineGoesOn)>& take,
                     size_t longLine);
    // From the file's start again, for a second pass; throws FileError when it cannot be.
    void Rewind();

  private:
    bool ReadMore();  // appends a block; false at the end of the file or on an error
    void ScanForVersion();
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
    size_t blockBytes_ = kTemplateBlockBytes;
    uint64_t maxBytes_ = UINT64_MAX;
    uint64_t readBytes_ = 0;
    bool ended_ = false;
    std::optional<std::string> version_;  // set when Open read past kHeldHeadBytes
    // The bytes read and not yet handed on, [0, used_) of capacity_; never zero-filled.
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

// Tests put a failing read in place of read(2); nullptr restores it.
void SetTemplateReadForTesting(long (*read)(int fd, void* buffer, size_t bytes));

}  // namespace quendal
