// The 2164-byte form file: the version block, then the record image, little-endian, no magic.
#pragma once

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

// Both receivers are zeroed first. Returns false when the file could not be opened or read
// (the receivers are then zero, or hold what was read), with the system's reason in `error`.
bool ReadFormFile(const std::string& path, FormVersionBlock& version, FormRecord& record,
                  std::string* error = nullptr);

// Writes atomically: an existing file is replaced whole or left exactly as it was.
// Throws FileError on any failure.
void WriteFormFile(const std::string& path, std::string_view versionText, const FormRecord& record);

// The version rule: a stored file is accepted only when its version text equals the current one.
bool VersionAccepted(const FormVersionBlock& stored, std::string_view currentVersion);

// The refusal message (string 106) with the current version first and the stored one second.
std::string VersionMismatchMessage(std::string_view currentVersion, std::string_view storedVersion);

}  // namespace quendal
