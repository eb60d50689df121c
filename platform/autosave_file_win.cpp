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
#include "platform/autosave_file_system.h"
#include "platform/file_error.h"
#include "platform/user_folders.h"
#include "platform/windows_text.h"
#include "platform/windows_user.h"

namespace quendal {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The locked byte: past any form's end, so no read or write of the contents meets it.
constexpr DWORD kLockOffsetHigh = 0x40000000;

[[noreturn]] void Fail(const std::string& path, DWORD code) {
    throw FileError(FileError::Action::Write, path, ReasonOf(code));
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

}  // namespace

void AutosaveFile::Keep(const std::string& folder, std::string_view bytes) {
    const std::string pid = std::to_string(GetCurrentProcessId());
    std::random_device random;
    std::string temp, unique;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
        unique = std::to_string(random() % 1000000);
        temp = JoinPath(folder, std::string(kAutosaveTempPrefix) + pid + "-" + unique);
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
        path_.empty() ? JoinPath(folder, std::string(kAutosavePrefix) + pid + "-" + unique) : path_;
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

namespace autosave_system {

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

std::pair<int64_t, int64_t> WrittenAt(int fd) {
    FILETIME written{};
    GetFileTime(HandleOf(fd), nullptr, nullptr, &written);
    const uint64_t ticks = (uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
    return {static_cast<int64_t>(ticks / 10000000), static_cast<int64_t>(ticks % 10000000)};
}

void Release(int fd) { _close(fd); }

// Windows deletes no file while its handle is ours: let go first.
void RemoveHeld(int fd, const std::string& path) {
    _close(fd);
    DeleteFileW(WideOf(path).c_str());
}

bool MoveHeld(int, const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING: one set aside before stays.
    return MoveFileExW(WideOf(from).c_str(), WideOf(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace autosave_system

}  // namespace quendal
