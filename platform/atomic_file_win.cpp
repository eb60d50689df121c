// The save's system calls on Windows: wide paths, ReplaceFileW to keep what Windows keeps
// with a file, and handles opened without sharing for what a running save holds.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/atomic_file_system.h"
#include "platform/file_error.h"
#include "platform/windows_text.h"
#include "platform/windows_user.h"

namespace quendal {
namespace file_system {
namespace {

[[noreturn]] void Fail(const std::string& path, DWORD code, FileError::Action action) {
    throw FileError(action, path, ReasonOf(code));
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

bool Running(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const std::wstring& path) {
    Handle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
    return info;
}

uint64_t TicksOf(const FILETIME& time) {
    return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

}  // namespace

std::string ErrnoReason(int err) { return ReasonOfErrno(err); }

int CloseFile(int fd) { return _close(fd); }

int SyncFile(int fd) { return _commit(fd); }

// A rename with write-through is durable by itself.
void SyncFolder(const std::string&) {}

long WriteSome(int fd, const char* data, size_t size) {
    return _write(fd, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}

long ReadSome(int fd, char* data, size_t size) {
    return _read(fd, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}

bool RemoveFile(const std::string& path) { return DeleteFileW(WideOf(path).c_str()); }

const size_t kTempNameUnits = std::wstring::npos;

std::string Shortened(const std::string& name, size_t units) {
    return Utf8Of(WideOf(name).substr(0, units));
}

// Opened for writing without sharing: a scan cannot open it while its save runs.
UniqueFile CreateUniqueFile(const std::string& folder, const std::string& prefix,
                            const std::string& suffix) {
    UniqueFile made;
    std::random_device random;
    Handle h;
    for (int attempt = 0; attempt < 16 && !h.valid(); ++attempt) {
        made.path = folder + "\\" + prefix + std::to_string(random()) + suffix;
        h = Handle(CreateFileW(WideOf(made.path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid() && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!h.valid()) {
        const DWORD code = GetLastError();
        made.reason = ReasonOf(code);
        made.refused = code == ERROR_ACCESS_DENIED;
        return made;
    }
    made.fd = DescriptorOf(h, _O_WRONLY);
    if (made.fd < 0) {
        made.reason = ReasonOfErrno(errno);
        DeleteFileW(WideOf(made.path).c_str());
    }
    return made;
}

bool IsUniquePart(std::string_view part) {
    return !part.empty() && part.size() <= 10 &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

uint64_t CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessAlive(uint64_t pid) { return pid > 0xFFFFFFFFu || Running(static_cast<DWORD>(pid)); }

// Opened unshared, which fails while a save holds it, and deleted through that handle.
void RemoveIfLeftover(const std::string& utf8) {
    const std::wstring path = WideOf(utf8);
    Handle h(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.valid() || GetFileType(h.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(h.get(), &info) || info.nNumberOfLinks != 1 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !OwnedByThisUser(path))
        return;
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone);
}

std::string ResolveTarget(const std::string& path, FileError::Action) {
    return Utf8Of(FinalPath(WideOf(path), path));
}

std::string FileIdentity(const std::string& target) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = InformationOf(WideOf(target));
    if (!info) return {};
    return std::to_string(info->dwVolumeSerialNumber) + ":" +
           std::to_string((uint64_t{info->nFileIndexHigh} << 32) | info->nFileIndexLow);
}

bool FolderMayHoldCopies(const std::string& folder) { return OwnedByThisUser(WideOf(folder)); }

std::optional<std::pair<int64_t, int64_t>> DeadCopyWritten(const std::string& utf8) {
    const std::wstring path = WideOf(utf8);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return std::nullopt;
    Handle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    FILETIME written{};
    if (!h.valid() || !GetFileTime(h.get(), nullptr, nullptr, &written)) return std::nullopt;
    const uint64_t ticks = TicksOf(written);
    return std::pair<int64_t, int64_t>(ticks / 10000000, ticks % 10000000);
}

bool ReadForKeeping(const std::string& target, std::string& bytes, std::string& reason) {
    try {
        bytes = ReadWholeFile(target);
        return true;
    } catch (const FileError& error) {
        reason = error.reason();
        return false;
    }
}

// Windows deletes no file that is held open unshared: let go first.
void DropKeptCopy(int fd, const std::string& path) {
    _close(fd);
    DeleteFileW(WideOf(path).c_str());
}

bool Truncate(int fd) {
    if (SetEndOfFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)))) return true;
    errno = ErrnoOf(GetLastError());
    return false;
}

SaveTarget OpenForSave(const std::string& path) {
    SaveTarget target;
    const std::wstring wide = FinalPath(WideOf(path), path);
    target.path = Utf8Of(wide);
    // Opening for writing asks the system whether we may: a read-only file, one another
    // user's rights close to us, or one another program holds open without sharing is
    // refused here, untouched.
    Handle h(CreateFileW(wide.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            FailErrno(path, EISDIR, FileError::Action::Write);
        if (code != ERROR_FILE_NOT_FOUND) Fail(path, code, FileError::Action::Write);
        return target;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(h.get(), &info))
        throw FileError(FileError::Action::Write, path, kNotARegularFile);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        FailErrno(path, EISDIR, FileError::Action::Write);
    // Windows' read-only flag is the user's "do not change": refused whatever the rights
    // would let an administrator do.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        FailErrno(path, EACCES, FileError::Action::Write);
    target.exists = true;
    target.oneLink = info.nNumberOfLinks <= 1;
    target.mode = info.dwFileAttributes;
    return target;
}

// False, nothing left behind, only when the folder refuses a new file of an existing target.
bool SaveBeside(const std::string& path, SaveTarget& target, std::string_view bytes) {
    const std::wstring wide = WideOf(target.path);
    const std::string folder = Utf8Of(FolderOfWide(wide));
    const std::string name = Utf8Of(NameOfWide(wide));
    RemoveLeftovers(folder, name);
    UniqueFile made = CreateUniqueFile(
        folder, TempPrefix(name) + std::to_string(GetCurrentProcessId()) + "-", "");
    if (made.fd < 0) {
        if (target.exists && made.refused) return false;
        throw FileError(FileError::Action::Write, path, made.reason);
    }
    const std::wstring tempPath = WideOf(made.path);
    const bool written = WriteAll(made.fd, bytes) && Sync(made.fd) == 0;
    const int err = errno;
    _close(made.fd);
    if (!written) {
        DeleteFileW(tempPath.c_str());
        FailErrno(path, err, FileError::Action::Write);
    }
    if (target.exists) {
        // The replacement takes the old file's flags; not every file system's ReplaceFileW does.
        constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        const DWORD kept = target.mode & kKept;
        SetFileAttributesW(tempPath.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);
    }
    RunBeforeRenameHook(made.path);

    // ReplaceFileW keeps what Windows keeps with a file (its attributes, rights, creation
    // time, other streams); where it cannot, a plain move with write-through.
    bool replaced = false;
    if (target.exists) {
        replaced = ReplaceFileW(wide.c_str(), tempPath.c_str(), nullptr,
                                REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    }
    if (!replaced &&
        !MoveFileExW(tempPath.c_str(), wide.c_str(),
                     MOVEFILE_WRITE_THROUGH | (target.exists ? MOVEFILE_REPLACE_EXISTING : 0))) {
        const DWORD code = GetLastError();
        DeleteFileW(tempPath.c_str());
        Fail(path, code, FileError::Action::Write);
    }
    RemoveDeadCopies(target.path);
    return true;
}

OwnedFile OpenInPlace(const std::string& path, SaveTarget& target) {
    Handle h(CreateFileW(WideOf(target.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) Fail(path, GetLastError(), FileError::Action::Write);
    const int fd = DescriptorOf(h, _O_WRONLY);
    if (fd < 0) FailErrno(path, errno, FileError::Action::Write);
    return OwnedFile(fd);
}

}  // namespace file_system

using namespace file_system;

std::optional<FileStamp> StampOf(const std::string& path) {
    if (path.empty()) return std::nullopt;
    Handle h(CreateFileW(WideOf(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!h.valid() || !GetFileInformationByHandle(h.get(), &info) ||
        !GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    // Times in 100 ns steps since 1601, the same instant whatever the epoch.
    const uint64_t written = TicksOf(info.ftLastWriteTime);
    const uint64_t changed = static_cast<uint64_t>(basic.ChangeTime.QuadPart);
    return FileStamp{info.dwVolumeSerialNumber,
                     (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                     static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow),
                     static_cast<int64_t>(written / 10000000),
                     static_cast<int64_t>(written % 10000000) * 100,
                     static_cast<int64_t>(changed / 10000000),
                     static_cast<int64_t>(changed % 10000000) * 100};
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

}  // namespace quendal
