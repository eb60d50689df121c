// Commit-or-nothing file writes.
#pragma once

#include <string>
#include <string_view>

namespace quendal {

// Writes `bytes` to a temporary file in the target's folder, flushes and fsyncs it, then
// renames it over `path`. On any failure the temporary file is removed, an existing target
// is left exactly as it was, and FileError is thrown.
// A temporary file that a killed save left behind is removed by the next save of that path.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Tests only: called with the temporary file's path after it is written and synced, right
// before the rename.
void SetBeforeRenameHookForTesting(void (*hook)(const std::string& tempPath));

// Writes every byte to `fd`, going on after short writes and signals; false with errno set.
bool WriteAll(int fd, std::string_view bytes);

// Reads a whole file; throws FileError when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

}  // namespace quendal
