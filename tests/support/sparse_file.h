// A file made as long as a test asks without writing its bytes, so a test can hold a file of
// gigabytes on a nearly full disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace quendal::testing {

// Sets the existing file's size; what it grows by reads as zeros.
inline void SetFileSize(const std::filesystem::path& path, uint64_t size) {
#ifdef _WIN32
    // Not std::filesystem::resize_file: mingw-w64's ftruncate64 under it refuses to grow a file
    // by more than the disk has free, though the end of file is only moved.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool set = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!set) throw std::runtime_error("cannot set the size of " + path.string());
#else
    std::filesystem::resize_file(path, size);
#endif
}

}  // namespace quendal::testing
