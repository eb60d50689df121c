// Windows only: UTF-8 paths to the wide ones the system takes, and the system's errors in the
// words the Linux edition prints for the same failure.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace quendal {

// UTF-8 to UTF-16; a byte that is no UTF-8 becomes U+FFFD (such a path names no file).
std::wstring WideOf(std::string_view utf8);
std::string Utf8Of(std::wstring_view wide);

// The errno value that stands for a Windows error code (EIO when none is close).
int ErrnoOf(DWORD code);
// The reason for a Windows error code, worded as glibc's strerror words its errno value, so
// that both editions give the same message for the same failure.
std::string ReasonOf(DWORD code);
// The same for an errno value.
std::string ReasonOfErrno(int err);

}  // namespace quendal
