// The autosave on Windows: the "lock" is a byte-range lock far past the file's end, taken
// through the handle that stays open while the copy of the program lives. The system drops it
// when the handle goes, however the process ends, and it stops no reader of the contents.
#include "platform/autosave_file.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/file_error.h"
#include "platform/user_folders.h"
#include "platform/windows_text.h"
#include "platform/windows_user.h"

namespace quendal {
namespace {

constexpr std::string_view kPrefix = "autosave-";
// Half-written ones: never taken for a kept file.
constexpr std::string_view kTempPrefix = ".autosave-";
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The locked byte: past any form's end, so no read or write of the contents meets it.
constexpr DWORD kLockOffsetHigh = 0x40000000;

[[noreturn]] void Fail(const std::string& path, DWORD code) {
    throw FileError(FileError::Action::Write, path, ReasonOf(code));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool Lock(HANDLE h) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

// The C runtime's descriptor, always binary, owning the handle; closes the handle on failure.
int DescriptorOf(HANDLE h) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) CloseHandle(h);
    return fd;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// A file of ours that nobody holds the lock of, still at `path` (not a name a rename has
// since given to another file). The descriptor keeps the lock; -1 when it is not such a file.
int LockLeft(const std::string& path) {
    const std::wstring wide = WideOf(path);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION held{}, named{};
    HANDLE again = CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const bool same = again != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &held) &&
                      GetFileInformationByHandle(again, &named) &&
                      held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                      held.nFileIndexHigh == named.nFileIndexHigh &&
                      held.nFileIndexLow == named.nFileIndexLow;
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    if (!same || GetFileType(h) != FILE_TYPE_DISK ||
        (held.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !OwnedByThisUser(wide) || !Lock(h)) {
        CloseHandle(h);
        return -1;
    }
    return DescriptorOf(h);
}

uint64_t LastWrite(int fd) {
    FILETIME written{};
    GetFileTime(HandleOf(fd), nullptr, nullptr, &written);
    return (uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
}

}  // namespace

AutosaveFile::~AutosaveFile() { Close(); }

AutosaveFile::AutosaveFile(AutosaveFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

AutosaveFile& AutosaveFile::operator=(AutosaveFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

void AutosaveFile::Close() {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
}

void AutosaveFile::Keep(const std::string& folder, std::string_view bytes) {
    const std::string pid = std::to_string(GetCurrentProcessId());
    std::random_device random;
    std::string temp, unique;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
        unique = std::to_string(random() % 1000000);
        temp = JoinPath(folder, std::string(kTempPrefix) + pid + "-" + unique);
        // Locked before it has a name another start could look at.
        h = CreateFileW(WideOf(temp).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) Fail(temp, GetLastError());
    auto failed = [&](DWORD code) {
        CloseHandle(h);
        DeleteFileW(WideOf(temp).c_str());
        Fail(path_.empty() ? temp : path_, code);
    };
    if (!Lock(h)) failed(GetLastError());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(h))
        failed(GetLastError());
    // The first keep names the file after the temporary's random part: unique in the folder.
    const std::string target =
        path_.empty() ? JoinPath(folder, std::string(kPrefix) + pid + "-" + unique) : path_;
    // Windows renames over no file that is open, so the last keep lets go of its name just
    // before; only one copy runs per session, so no other start is there to take it meanwhile.
    Close();
    if (!MoveFileExW(WideOf(temp).c_str(), WideOf(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failed(GetLastError());
    const int fd = DescriptorOf(h);
    if (fd < 0) Fail(target, ERROR_INVALID_HANDLE);
    fd_ = fd;
    path_ = target;
}

void AutosaveFile::Remove() {
    if (path_.empty()) return;
    // Marked for deletion while still held: the name goes as the handle closes.
    DeleteFileW(WideOf(path_).c_str());
    Close();
    path_.clear();
}

bool AutosaveFile::Adopt(const std::string& path, std::string& bytes) {
    const int fd = LockLeft(path);
    if (fd < 0) return false;
    bytes.clear();
    if (!ReadAll(fd, bytes)) {
        _close(fd);
        return false;
    }
    Close();
    fd_ = fd;
    path_ = path;
    return true;
}

std::vector<std::string> LeftAutosaves(const std::string& folder) {
    std::vector<std::pair<uint64_t, std::string>> found;
    if (folder.empty()) return {};
    for (const std::string& name : NamesIn(folder)) {
        const bool kept = StartsWith(name, kPrefix);
        if (!kept && !StartsWith(name, kTempPrefix)) continue;
        const std::string path = JoinPath(folder, name);
        const int fd = LockLeft(path);
        if (fd < 0) continue;
        if (kept) found.emplace_back(LastWrite(fd), path);
        _close(fd);
        if (!kept) DeleteFileW(WideOf(path).c_str());  // a Keep killed before its rename
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> paths;
    for (auto& f : found) paths.push_back(std::move(f.second));
    return paths;
}

}  // namespace quendal
