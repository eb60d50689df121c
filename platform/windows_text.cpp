/*
 * Converts text between UTF-8 and UTF-16 and puts system errors into words. Each conversion calls
 * the system twice, first to learn the length and then to fill a string of that length. A Windows
 * code goes through ErrnoOf to an errno value and from there through ReasonOfErrno to a message,
 * so different codes can end in the same words.
 */
#include "platform/windows_text.h"

#include <cerrno>
#include <cstring>

namespace quendal {

std::wstring WideOf(std::string_view utf8) {
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    // With an explicit length the input needs no terminator and n counts none: the two bytes of
    // "é" give n = 1.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8Of(std::wstring_view wide) {
    if (wide.empty()) return {};
    // The last two arguments have to be null for CP_UTF8. A surrogate pair, two units of input,
    // gives n = 4.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

int ErrnoOf(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        // A file that another process holds open ends up here too, so "Permission denied" need not
        // be about rights.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_PRIVILEGE_NOT_HELD:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        // ERROR_SUCCESS lands here as well, so the result means something only after a failure.
        default:
            return EIO;
    }
}

std::string ReasonOfErrno(int err) {
    // glibc's words; the C runtime of Windows words a few of these otherwise.
    switch (err) {
        case ENOENT:
            return "No such file or directory";
        case EACCES:
            return "Permission denied";
        case EEXIST:
            return "File exists";
        case ENOSPC:
            return "No space left on device";
        case ENAMETOOLONG:
            return "File name too long";
        case ENOMEM:
            return "Cannot allocate memory";
        case ENOTEMPTY:
            return "Directory not empty";
        case EMFILE:
            return "Too many open files";
        case EISDIR:
            return "Is a directory";
        case ENOTDIR:
            return "Not a directory";
        case EIO:
            return "Input/output error";
        case EPIPE:
            return "Broken pipe";
        case EINVAL:
            return "Invalid argument";
        case EBADF:
            return "Bad file descriptor";
        default:
            return std::strerror(err);
    }
}

std::string ReasonOf(DWORD code) { return ReasonOfErrno(ErrnoOf(code)); }

}  // namespace quendal
