// The 2164-byte form file: the version block, then the record image, little-endian, no magic.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "form/form_record.h"
#include "platform/file_error.h"

namespace quendal {

inline constexpr size_t kFormFileSize = 2164;
inline constexpr size_t kVersionBlockSize = 104;

// The file's bytes for a version text and a record (exactly kFormFileSize of them).
std::string EncodeFormFile(std::string_view versionText, const FormRecord& record);
// The fields of a file's bytes; a short input reads as zeros at its end, a long one is cut.
void DecodeFormFile(std::string_view bytes, FormVersionBlock& version, FormRecord& record);

// What a form file holds.
struct StoredForm {
    FormVersionBlock version{};
    FormRecord record;
    // The file's own size: a file of another size is still read (see DecodeFormFile), but
    // whoever shows it says so.
    size_t fileSize = kFormFileSize;

    bool OfAnotherSize() const { return fileSize != kFormFileSize; }
};

// An empty file: nothing in it was ever a form, so it is refused rather than read as zeros
// (which would then be refused as "another version").
class NotAFormFile : public std::runtime_error {
  public:
    explicit NotAFormFile(std::string path);
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Throws FileError when the file cannot be opened or read or is no regular file (a FIFO or a
// device is refused at once, never waited on), NotAFormFile when it is empty.
StoredForm ReadFormFile(const std::string& path);

// Saved as SaveFile saves (platform/atomic_file.h). Throws FileError on any failure.
void WriteFormFile(const std::string& path, std::string_view versionText, const FormRecord& record);

// The version rule: a stored file is accepted only when its version text equals the current one.
bool VersionAccepted(std::string_view storedVersion, std::string_view currentVersion);
bool VersionAccepted(const FormVersionBlock& stored, std::string_view currentVersion);

// The refusal message (string 106) with the current version first and the stored one second.
std::string VersionMismatchMessage(std::string_view currentVersion, std::string_view storedVersion);

}  // namespace quendal
