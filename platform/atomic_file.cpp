// The save's rules, the same on every system: beside or in place, the kept copies of old
// contents and the temporaries killed saves leave, and reading files whole. The system calls
// under them are atomic_file_posix.cpp's and atomic_file_win.cpp's.
#include "platform/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/atomic_file_system.h"
#include "platform/state_folder.h"
#include "platform/user_folders.h"

namespace quendal {
namespace file_system {

OwnedFile::~OwnedFile() { close(); }

OwnedFile& OwnedFile::operator=(OwnedFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

int OwnedFile::release() { return std::exchange(fd_, -1); }

int OwnedFile::close() { return fd_ >= 0 ? CloseFile(release()) : 0; }

namespace {

void (*beforeRenameHook)(const std::string&) = nullptr;
int (*syncForTesting)(int) = nullptr;

std::string NameOf(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process id of a temporary's name, "<prefix><pid>-<unique part>"; nothing when the name
// is not one we make.
std::optional<uint64_t> LeftoverPid(std::string_view entry, std::string_view prefix) {
    if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix) return {};
    const std::string_view rest = entry.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 10) return {};
    uint64_t pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return {};
        pid = pid * 10 + static_cast<uint64_t>(c - '0');
    }
    if (pid == 0 || !IsUniquePart(rest.substr(dash + 1))) return {};
    return pid;
}

// The copies of the old contents that in-place saves keep in the state folder:
// "unfinished-<key of the path>-<key of the file>-<pid>-<unique part>-<name>", held while their
// save runs. The file's key (which a write in place keeps) finds the copy under another hard
// link's name too; the path's, after a move to another disk.
constexpr std::string_view kCopyPrefix = "unfinished-";
constexpr size_t kKeyLength = 16;

std::string Key(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a: short and stable
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
    return key;
}

std::string FileKey(const std::string& target) {
    const std::string identity = FileIdentity(target);
    return identity.empty() ? std::string(kKeyLength, '-') : Key(identity);
}

// The copies of `target` that no running save holds, newest first.
std::vector<std::string> DeadCopies(const std::string& target) {
    std::vector<std::pair<std::pair<int64_t, int64_t>, std::string>> found;
    const std::string folder = UserStateFolder();
    if (folder.empty() || !FolderMayHoldCopies(folder)) return {};
    const std::string pathKey = Key(target);
    const std::string fileKey = FileKey(target);
    for (const std::string& name : NamesIn(folder)) {
        if (name.size() < kCopyPrefix.size() + 2 * kKeyLength + 2 ||
            name.compare(0, kCopyPrefix.size(), kCopyPrefix) != 0)
            continue;
        const std::string_view keys = std::string_view(name).substr(kCopyPrefix.size());
        if (keys.substr(0, kKeyLength) != pathKey &&
            keys.substr(kKeyLength + 1, kKeyLength) != fileKey)
            continue;
        const std::string copy = JoinPath(folder, name);
        if (auto written = DeadCopyWritten(copy)) found.emplace_back(*written, copy);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> copies;
    for (auto& f : found) copies.push_back(std::move(f.second));
    return copies;
}

struct KeptCopy {
    std::string path;
    OwnedFile file;  // held: tells a running save's copy from a killed one's
};

// Copies the old contents of `target` to the state folder and syncs them there, so that a
// save killed while it writes in place leaves them somewhere. Throws when it cannot.
KeptCopy KeepOldContents(const std::string& path, const std::string& target) {
    auto fail = [&path](const std::string& why) {
        throw FileError(FileError::Action::Write, path,
                        std::string("the old contents could not be kept first: ") + why);
    };
    std::string old;
    std::string reason;
    if (!ReadForKeeping(target, old, reason)) fail(reason);
    const std::string folder = MakeUserStateFolder();
    if (folder.empty()) fail("no state folder of ours at " + UserStateFolder());
    UniqueFile made =
        CreateUniqueFile(folder,
                         std::string(kCopyPrefix) + Key(target) + "-" + FileKey(target) + "-" +
                             std::to_string(CurrentProcessId()) + "-",
                         "-" + Shortened(NameOf(target), 100));
    if (made.fd < 0) fail(folder + ": " + made.reason);
    KeptCopy copy{made.path, OwnedFile(made.fd)};
    if (!WriteAll(copy.file.get(), old) || Sync(copy.file.get()) != 0) {
        const int err = errno;
        copy.file.close();
        RemoveFile(copy.path);
        fail(copy.path + ": " + ErrnoReason(err));
    }
    SyncFolder(folder);
    return copy;
}

// Truncates the file and writes it anew: for a file with more hard links, whose other names
// must see the new contents, or in a folder that takes no new file. The old contents are kept
// aside first, and dropped once the new are on disk.
void WriteInPlace(const std::string& path, const std::string& target, OwnedFile file,
                  std::string_view bytes) {
    KeptCopy copy = KeepOldContents(path, target);
    bool written = Truncate(file.get()) && WriteAll(file.get(), bytes) && Sync(file.get()) == 0;
    int err = errno;
    if (file.close() != 0 && written) {
        written = false;
        err = errno;
    }
    if (!written) {
        // The copy stays, no longer held: the next Open of the file offers it.
        copy.file.close();
        FailErrno(path, err);
    }
    DropKeptCopy(copy.file.release(), copy.path);
    RemoveDeadCopies(target);
}

}  // namespace

[[noreturn]] void FailErrno(const std::string& path, int err, FileError::Action action) {
    throw FileError(action, path, ErrnoReason(err));
}

int Sync(int fd) { return syncForTesting ? syncForTesting(fd) : SyncFile(fd); }

void RunBeforeRenameHook(const std::string& tempPath) {
    if (beforeRenameHook) beforeRenameHook(tempPath);
}

// ".<name>.quendal-<pid>-<unique part>": the process id lets a later save tell a live save's
// file from a killed one's.
std::string TempPrefix(const std::string& name) {
    return "." + Shortened(name, kTempNameUnits) + ".quendal-";
}

// Only a file that is certainly a leftover of ours goes: our name pattern, its process gone,
// and what RemoveIfLeftover checks of the file itself.
void RemoveLeftovers(const std::string& folder, const std::string& name) {
    const std::string prefix = TempPrefix(name);
    for (const std::string& entry : NamesIn(folder)) {
        const std::optional<uint64_t> pid = LeftoverPid(entry, prefix);
        if (!pid || *pid == CurrentProcessId() || ProcessAlive(*pid)) continue;
        RemoveIfLeftover(JoinPath(folder, entry));
    }
}

void RemoveDeadCopies(const std::string& target) {
    const std::vector<std::string> copies = DeadCopies(target);
    for (const std::string& copy : copies) RemoveFile(copy);
    if (!copies.empty()) SyncFolder(UserStateFolder());
}

}  // namespace file_system

using namespace file_system;

void SaveFile(const std::string& path, std::string_view bytes, FileAccess access) {
    SaveTarget target = OpenForSave(path);
    target.userAlone = access == FileAccess::Private;
    if (!target.exists) {
        SaveBeside(path, target, bytes);
        return;
    }
    if (target.oneLink && SaveBeside(path, target, bytes)) return;
    WriteInPlace(path, target.path, OpenInPlace(path, target), bytes);
}

std::string FindUnfinishedWrite(const std::string& path) {
    if (path.empty()) return {};
    try {
        const std::vector<std::string> copies =
            DeadCopies(ResolveTarget(path, FileError::Action::Read));
        return copies.empty() ? std::string() : copies.front();
    } catch (const FileError&) {
        return {};
    }
}

void DiscardUnfinishedWrites(const std::string& path) {
    if (path.empty()) return;
    try {
        RemoveDeadCopies(ResolveTarget(path, FileError::Action::Read));
    } catch (const FileError&) {
    }
}

void SetBeforeRenameHookForTesting(void (*hook)(const std::string&)) { beforeRenameHook = hook; }

void SetSyncForTesting(int (*sync)(int fd)) { syncForTesting = sync; }

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const long n = WriteSome(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, std::string& out, size_t limit) {
    char buffer[65536];
    while (out.size() < limit) {
        const long n = ReadSome(fd, buffer, std::min(sizeof buffer, limit - out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool IsSpecialFileReason(std::string_view reason) {
    return reason == kNotARegularFile || reason == ErrnoReason(EISDIR);
}

std::string ReadWholeFile(const std::string& path, size_t limit) {
    OwnedFile file(OpenRegularFile(path));
    std::string out;
    const bool ok = ReadAll(file.get(), out, limit);
    const int err = errno;
    file.close();
    if (!ok) FailErrno(path, err, FileError::Action::Read);
    return out;
}

}  // namespace quendal
