// Commit-or-nothing file writes.
#pragma once

#include <string>
#include <string_view>

namespace quendal {

// Writes `bytes` to a temporary file in the target's folder, flushes and fsyncs it, then
// renames it over `path`. On any failure the temporary file is removed, an existing target
// is left exactly as it was, and FileError is thrown.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Reads a whole file; throws FileError when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

}  // namespace quendal
