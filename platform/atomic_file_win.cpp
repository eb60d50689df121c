#include "platform/atomic_file.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "platform/file_error.h"
#include "platform/state_folder.h"
#include "platform/user_folders.h"
#include "platform/windows_text.h"
#include "platform/windows_user.h"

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

std::wstring TempPrefix(const std::wstring& name) { return L"." + name + L".quendal-"; }

// The process id in a leftover's name (".<name>.quendal-<pid>-<n>"), or 0 when the name is
// not one we make.
DWORD LeftoverPid(std::wstring_view entry, std::wstring_view prefix) {
    if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix) return 0;
    const std::wstring_view rest = entry.substr(prefix.size());
    const size_t dash = rest.find(L'-');
    if (dash == 0 || dash == std::wstring_view::npos || dash > 10 || dash + 1 == rest.size() ||
        rest.size() > dash + 11)
        return 0;
    uint64_t pid = 0;
    for (wchar_t c : rest.substr(0, dash)) {
        if (c < L'0' || c > L'9') return 0;
        pid = pid * 10 + static_cast<uint64_t>(c - L'0');
    }
    for (wchar_t c : rest.substr(dash + 1))
        if (c < L'0' || c > L'9') return 0;
    return pid > 0 && pid <= 0xFFFFFFFFu ? static_cast<DWORD>(pid) : 0;
}

bool ProcessAlive(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

// Removes the temporaries that saves of the file named `name` in `folder` were killed with.
// Only a file that is certainly a leftover of ours goes: our name pattern, its process gone,
// a plain file of ours with one link that nobody holds open (a save holds its temporary
// unshared while it writes). It is deleted through the handle that found it so.
void RemoveLeftovers(const std::wstring& folder, const std::wstring& name) {
    const std::wstring prefix = TempPrefix(name);
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW((folder + L"\\" + prefix + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const DWORD pid = LeftoverPid(entry.cFileName, prefix);
        if (pid == 0 || pid == GetCurrentProcessId() || ProcessAlive(pid)) continue;
        const std::wstring path = folder + L"\\" + entry.cFileName;
        Handle h(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!h.valid() || GetFileType(h.get()) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(h.get(), &info) || info.nNumberOfLinks != 1 ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            !OwnedByThisUser(path))
            continue;
        FILE_DISPOSITION_INFO gone{};
        gone.DeleteFile = TRUE;
        SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// The copies of the old contents that in-place saves keep in the state folder, named as on
// POSIX: "unfinished-<key of the path>-<key of the file>-<pid>-<n>-<name>". A running save
// holds its copy open without sharing, so a copy that opens was left by a save that is gone.
// The file's key (volume and file index, which a write in place keeps) finds the copy under
// another hard link's name too.
constexpr std::wstring_view kCopyPrefix = L"unfinished-";
constexpr size_t kKeyLength = 16;

std::wstring Key(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a: short and stable
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    wchar_t key[17];
    std::swprintf(key, 17, L"%016llx", static_cast<unsigned long long>(hash));
    return key;
}

std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const std::wstring& path) {
    Handle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
    return info;
}

std::wstring FileKey(const std::wstring& target) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = InformationOf(target);
    if (!info) return std::wstring(kKeyLength, L'-');
    return Key(std::to_string(info->dwVolumeSerialNumber) + ":" +
               std::to_string((uint64_t{info->nFileIndexHigh} << 32) | info->nFileIndexLow));
}

uint64_t TicksOf(const FILETIME& time) {
    return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// The copies of `target` that no running save holds, newest first.
std::vector<std::wstring> DeadCopies(const std::wstring& target) {
    std::vector<std::pair<uint64_t, std::wstring>> found;
    const std::wstring folder = WideOf(UserStateFolder());
    if (folder.empty() || !OwnedByThisUser(folder)) return {};
    const std::wstring pathKey = Key(Utf8Of(target));
    const std::wstring fileKey = FileKey(target);
    WIN32_FIND_DATAW entry{};
    HANDLE search =
        FindFirstFileW((folder + L"\\" + std::wstring(kCopyPrefix) + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return {};
    do {
        const std::wstring_view name = entry.cFileName;
        if (name.size() < kCopyPrefix.size() + 2 * kKeyLength + 2 ||
            (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        const std::wstring_view keys = name.substr(kCopyPrefix.size());
        if (keys.substr(0, kKeyLength) != pathKey &&
            keys.substr(kKeyLength + 1, kKeyLength) != fileKey)
            continue;
        const std::wstring copy = folder + L"\\" + std::wstring(name);
        Handle h(CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h.valid()) found.emplace_back(TicksOf(entry.ftLastWriteTime), copy);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::wstring> copies;
    for (auto& f : found) copies.push_back(std::move(f.second));
    return copies;
}

// A save of `target` has ended whole: what killed saves kept of it is of no more use.
void RemoveDeadCopies(const std::wstring& target) {
    for (const std::wstring& copy : DeadCopies(target)) DeleteFileW(copy.c_str());
}

// Copies the old contents of `target` to the state folder and flushes them there, so that a
// save killed while it writes in place leaves them somewhere. The descriptor returned holds the
// copy open, unshared, until the save ends. Throws when it cannot.
int KeepOldContents(const std::wstring& target, const std::string& path, std::wstring& copy) {
    auto fail = [&path](const std::string& why) {
        throw FileError(FileError::Action::Write, path,
                        std::string("the old contents could not be kept first: ") + why);
    };
    std::string old;
    try {
        old = ReadWholeFile(Utf8Of(target));
    } catch (const FileError& error) {
        fail(error.reason());
    }
    const std::string folder = MakeUserStateFolder();
    if (folder.empty()) fail("no state folder of ours at " + UserStateFolder());
    std::random_device random;
    Handle h;
    for (int attempt = 0; attempt < 16 && !h.valid(); ++attempt) {
        copy = WideOf(folder) + L"\\" + std::wstring(kCopyPrefix) + Key(Utf8Of(target)) + L"-" +
               FileKey(target) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(random()) + L"-" + NameOfWide(target).substr(0, 100);
        h = Handle(CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid() && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!h.valid()) fail(folder + ": " + ReasonOf(GetLastError()));
    const int fd = DescriptorOf(h, _O_WRONLY);
    if (fd < 0 || !WriteAndSync(fd, old)) {
        const int err = errno;
        if (fd >= 0) _close(fd);
        DeleteFileW(copy.c_str());
        fail(Utf8Of(copy) + ": " + ReasonOfErrno(err));
    }
    return fd;
}

// Truncates the file and writes it anew: for a file with more hard links, whose other names
// must see the new contents, or in a folder that takes no new file. The old contents are kept
// aside first, and dropped once the new are on disk.
void SaveInPlace(const std::wstring& target, const std::string& path, std::string_view bytes) {
    Handle h(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) Fail(path, GetLastError(), FileError::Action::Write);
    std::wstring copyPath;
    const int copy = KeepOldContents(target, path, copyPath);
    bool ok = SetEndOfFile(h.get());
    int err = ok ? 0 : ErrnoOf(GetLastError());
    int fd = ok ? DescriptorOf(h, _O_WRONLY) : -1;
    if (ok && fd < 0) {
        ok = false;
        err = errno;
    }
    if (ok) {
        ok = WriteAndSync(fd, bytes);
        err = errno;
    }
    if (fd >= 0) _close(fd);
    _close(copy);
    // On failure the copy stays, no longer held: the next Open of the file offers it.
    if (!ok) FailErrno(path, err, FileError::Action::Write);
    DeleteFileW(copyPath.c_str());
    RemoveDeadCopies(target);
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
    RemoveLeftovers(folder, NameOfWide(target));
    std::wstring tempPath;
    Handle temp;
    for (int attempt = 0; attempt < 16 && !temp.valid(); ++attempt) {
        tempPath = folder + L"\\" + TempPrefix(NameOfWide(target)) +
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
    RemoveDeadCopies(target);
}

std::string FindUnfinishedWrite(const std::string& path) {
    if (path.empty()) return {};
    try {
        const std::vector<std::wstring> copies = DeadCopies(FinalPath(WideOf(path), path));
        return copies.empty() ? std::string() : Utf8Of(copies.front());
    } catch (const FileError&) {
        return {};
    }
}

void DiscardUnfinishedWrites(const std::string& path) {
    if (path.empty()) return;
    try {
        RemoveDeadCopies(FinalPath(WideOf(path), path));
    } catch (const FileError&) {
    }
}

std::optional<FileStamp> StampOf(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = InformationOf(WideOf(path));
    if (!info) return std::nullopt;
    // The last write in 100 ns steps since 1601, the same instant whatever the epoch.
    const uint64_t ticks = TicksOf(info->ftLastWriteTime);
    return FileStamp{
        info->dwVolumeSerialNumber, (uint64_t{info->nFileIndexHigh} << 32) | info->nFileIndexLow,
        static_cast<int64_t>((uint64_t{info->nFileSizeHigh} << 32) | info->nFileSizeLow),
        static_cast<int64_t>(ticks / 10000000), static_cast<int64_t>(ticks % 10000000) * 100};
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
