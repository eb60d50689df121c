#include "platform/atomic_file.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

#include "platform/file_error.h"
#include "platform/windows_text.h"

namespace quendal {
namespace {

void (*g_beforeRename)(const std::string&) = nullptr;
int (*g_sync)(int fd) = nullptr;

[[noreturn]] void Fail(const std::string& path, DWORD code, FileError::Action action) {
    throw FileError(action, path, ReasonOf(code));
}

[[noreturn]] void FailErrno(const std::string& path, int err, FileError::Action action) {
    throw FileError(action, path, ReasonOfErrno(err));
}

class Handle {
  public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&& other) noexcept {
        if (valid()) CloseHandle(h_);
        h_ = other.release();
        return *this;
    }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }

  private:
    HANDLE h_;
};

// The C runtime's descriptor for a handle, always binary: no CR LF turned into LF, no stop at
// Ctrl-Z. The descriptor owns the handle.
int DescriptorOf(Handle& handle, int flags) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags | _O_BINARY);
    if (fd >= 0) handle.release();
    return fd;
}

int Sync(int fd) { return g_sync ? g_sync(fd) : _commit(fd); }

// Writes the whole of `bytes` through `fd` and makes it durable; errno on failure.
bool WriteAndSync(int fd, std::string_view bytes) { return WriteAll(fd, bytes) && Sync(fd) == 0; }

// The file a symbolic link (or junction) at `path` ends at; the path itself when it is none.
std::wstring FinalPath(const std::wstring& path, const std::string& utf8) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    Handle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
        // A link to nothing is saved as a new file where it points, as the POSIX side does.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return path;
        Fail(utf8, GetLastError(), FileError::Action::Write);
    }
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h.get(), out.data(), static_cast<DWORD>(out.size()),
                                            FILE_NAME_NORMALIZED);
        if (n == 0) Fail(utf8, GetLastError(), FileError::Action::Write);
        if (n < out.size()) {
            out.resize(n);
            return out;
        }
        out.resize(n + 1);
    }
}

std::wstring FolderOfWide(const std::wstring& path) {
    auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    return path.substr(0, slash);
}

std::wstring NameOfWide(const std::wstring& path) {
    auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Truncates the file and writes it anew: for a file with more hard links, whose other names
// must see the new contents, or in a folder that takes no new file.
void SaveInPlace(const std::wstring& target, const std::string& path, std::string_view bytes) {
    Handle h(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) Fail(path, GetLastError(), FileError::Action::Write);
    if (!SetEndOfFile(h.get())) Fail(path, GetLastError(), FileError::Action::Write);
    int fd = DescriptorOf(h, _O_WRONLY);
    if (fd < 0) FailErrno(path, errno, FileError::Action::Write);
    const bool ok = WriteAndSync(fd, bytes);
    const int err = errno;
    _close(fd);
    if (!ok) FailErrno(path, err, FileError::Action::Write);
}

}  // namespace

void SetBeforeRenameHookForTesting(void (*hook)(const std::string& tempPath)) {
    g_beforeRename = hook;
}

void SetSyncForTesting(int (*sync)(int fd)) { g_sync = sync; }

void SaveFile(const std::string& path, std::string_view bytes) {
    const std::wstring target = FinalPath(WideOf(path), path);
    BY_HANDLE_FILE_INFORMATION info{};
    bool exists = false;
    {
        // Opening for writing asks the system whether we may: a read-only file, one another
        // user's rights close to us, or one another program holds open without sharing is
        // refused here, untouched.
        Handle h(CreateFileW(target.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (h.valid()) {
            exists = true;
            if (GetFileType(h.get()) != FILE_TYPE_DISK ||
                !GetFileInformationByHandle(h.get(), &info))
                throw FileError(FileError::Action::Write, path, kNotARegularFile);
            if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                FailErrno(path, EISDIR, FileError::Action::Write);
            // Windows' read-only flag is the user's "do not change": refused whatever the
            // rights would let an administrator do.
            if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                FailErrno(path, EACCES, FileError::Action::Write);
        } else {
            const DWORD code = GetLastError();
            const DWORD attributes = GetFileAttributesW(target.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                FailErrno(path, EISDIR, FileError::Action::Write);
            if (code != ERROR_FILE_NOT_FOUND) Fail(path, code, FileError::Action::Write);
        }
    }
    if (exists && info.nNumberOfLinks > 1) {
        SaveInPlace(target, path, bytes);
        return;
    }

    // The new file beside the target, under a name no other save can pick.
    std::random_device random;
    const std::wstring folder = FolderOfWide(target);
    std::wstring tempPath;
    Handle temp;
    for (int attempt = 0; attempt < 16 && !temp.valid(); ++attempt) {
        tempPath = folder + L"\\." + NameOfWide(target) + L".quendal-" +
                   std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(random());
        temp = Handle(CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!temp.valid() && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!temp.valid()) {
        const DWORD code = GetLastError();
        if (exists && code == ERROR_ACCESS_DENIED) {
            SaveInPlace(target, path, bytes);
            return;
        }
        Fail(path, code, FileError::Action::Write);
    }
    int fd = DescriptorOf(temp, _O_WRONLY);
    if (fd < 0) {
        const int err = errno;
        DeleteFileW(tempPath.c_str());
        FailErrno(path, err, FileError::Action::Write);
    }
    const bool written = WriteAndSync(fd, bytes);
    const int err = errno;
    _close(fd);
    if (!written) {
        DeleteFileW(tempPath.c_str());
        FailErrno(path, err, FileError::Action::Write);
    }
    if (exists) {
        // The replacement takes the old file's flags; not every file system's ReplaceFileW does.
        constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        const DWORD kept = info.dwFileAttributes & kKept;
        SetFileAttributesW(tempPath.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);
    }
    if (g_beforeRename) g_beforeRename(Utf8Of(tempPath));

    // ReplaceFileW keeps what Windows keeps with a file (its attributes, rights, creation
    // time, other streams); where it cannot, a plain move with write-through.
    bool replaced = false;
    if (exists) {
        replaced = ReplaceFileW(target.c_str(), tempPath.c_str(), nullptr,
                                REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    }
    if (!replaced &&
        !MoveFileExW(tempPath.c_str(), target.c_str(),
                     MOVEFILE_WRITE_THROUGH | (exists ? MOVEFILE_REPLACE_EXISTING : 0))) {
        const DWORD code = GetLastError();
        DeleteFileW(tempPath.c_str());
        Fail(path, code, FileError::Action::Write);
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(left, 1u << 30));
        int n = _write(fd, p, chunk);
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

int OpenRegularFile(const std::string& path) {
    const std::wstring wide = WideOf(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        FailErrno(path, EISDIR, FileError::Action::Read);
    Handle h(CreateFileW(wide.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) Fail(path, GetLastError(), FileError::Action::Read);
    // A console, a printer port or a pipe ("CON", "COM1", \\.\pipe\...) is never read.
    if (GetFileType(h.get()) != FILE_TYPE_DISK)
        throw FileError(FileError::Action::Read, path, kNotARegularFile);
    int fd = DescriptorOf(h, _O_RDONLY);
    if (fd < 0) FailErrno(path, errno, FileError::Action::Read);
    return fd;
}

bool IsSpecialFileReason(std::string_view reason) {
    return reason == kNotARegularFile || reason == ReasonOfErrno(EISDIR);
}

std::string ReadWholeFile(const std::string& path, size_t limit) {
    int fd = OpenRegularFile(path);
    std::string out;
    bool ok = ReadAll(fd, out, limit);
    int err = errno;
    _close(fd);
    if (!ok) FailErrno(path, err, FileError::Action::Read);
    return out;
}

bool ReadAll(int fd, std::string& out, size_t limit) {
    char buffer[65536];
    while (out.size() < limit) {
        int n =
            _read(fd, buffer, static_cast<unsigned>(std::min(sizeof buffer, limit - out.size())));
        if (n < 0) return false;
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace quendal
