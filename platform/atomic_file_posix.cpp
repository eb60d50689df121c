#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/file_error.h"
#include "platform/state_folder.h"

namespace quendal {
namespace {

[[noreturn]] void Fail(const std::string& path, int err,
                       FileError::Action action = FileError::Action::Write) {
    throw FileError(action, path, std::strerror(err));
}

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void (*beforeRenameHook)(const std::string&) = nullptr;
int (*syncForTesting)(int) = nullptr;

int Sync(int fd) { return syncForTesting ? syncForTesting(fd) : fsync(fd); }

// ".<name>.quendal-<pid>-XXXXXX": the process id lets a later save tell a live save's file
// from a killed one's; the name is cut so that the whole stays within NAME_MAX.
std::string TempPrefix(const std::string& name) { return "." + name.substr(0, 200) + ".quendal-"; }

bool ProcessAlive(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// The process id of a leftover's name, or -1 when the name is not one we make.
long LeftoverPid(std::string_view entry, std::string_view prefix) {
    if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix) return -1;
    std::string_view rest = entry.substr(prefix.size());
    size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() != dash + 7)
        return -1;
    long pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return -1;
        pid = pid * 10 + (c - '0');
    }
    for (char c : rest.substr(dash + 1)) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return -1;
    }
    return pid > 0 ? pid : -1;
}

// Removes the temporaries that saves of `name` were killed with. Only a file that is
// certainly a leftover of ours goes: our name pattern, a regular file of ours with one link,
// its process gone, and nobody holding its lock (a save locks its temporary while it writes).
void RemoveLeftovers(const std::string& folder, const std::string& name) {
    const std::string prefix = TempPrefix(name);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        long pid = LeftoverPid(entry->d_name, prefix);
        if (pid < 0 || ProcessAlive(pid)) continue;
        const std::string path = folder + "/" + entry->d_name;
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        struct stat named {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            st.st_nlink == 1 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &named) == 0 && named.st_ino == st.st_ino &&
            named.st_dev == st.st_dev) {
            unlink(path.c_str());
        }
        close(fd);
    }
    closedir(dir);
}

mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The kernel's rule for links in a shared folder (fs.protected_symlinks), kept here because
// the links are followed by hand: in a sticky folder anyone may write to, a link is followed
// only when it is the follower's or the folder owner's.
bool MayFollow(const std::string& folder, const struct stat& link) {
    if (link.st_uid == geteuid()) return true;
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return false;
    const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    return !shared || st.st_uid == link.st_uid;
}

// The file `path` names, every symbolic link on the way resolved as the kernel would (each
// target against the folder of the link that holds it); the last name need not exist.
std::string FollowLinks(const std::string& path, FileError::Action action) {
    std::string resolved;
    if (path.front() != '/') {
        std::vector<char> cwd(4096);
        while (!getcwd(cwd.data(), cwd.size())) {
            if (errno != ERANGE || cwd.size() > (1u << 20)) Fail(path, errno, action);
            cwd.resize(cwd.size() * 2);
        }
        resolved = cwd.data();
    }
    std::vector<std::string> left;  // the names still to walk, the next one last
    auto push = [&left](const std::string& names) {
        std::vector<std::string> parts;
        for (size_t start = 0; start <= names.size();) {
            size_t slash = names.find('/', start);
            if (slash == std::string::npos) slash = names.size();
            if (slash > start) parts.push_back(names.substr(start, slash - start));
            start = slash + 1;
        }
        left.insert(left.end(), parts.rbegin(), parts.rend());
    };
    push(path);
    for (int hops = 0; !left.empty();) {
        const std::string name = left.back();
        left.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            // The walked part holds no link any more, so its parent is its text's.
            resolved = FolderOf(resolved.empty() ? "/" : resolved);
            if (resolved == "/") resolved.clear();
            continue;
        }
        const std::string next = resolved + "/" + name;
        struct stat st {};
        if (lstat(next.c_str(), &st) != 0) {
            if (errno == ENOENT && left.empty()) return next;
            Fail(path, errno, action);
        }
        if (!S_ISLNK(st.st_mode)) {
            resolved = next;
            continue;
        }
        if (++hops > 40) Fail(path, ELOOP, action);
        if (!MayFollow(resolved.empty() ? "/" : resolved, st))
            throw FileError(action, path, kForeignLinkInSharedFolder);
        std::vector<char> target(static_cast<size_t>(st.st_size) + 256);
        ssize_t n = readlink(next.c_str(), target.data(), target.size());
        if (n < 0) Fail(path, errno, action);
        if (n == 0 || static_cast<size_t>(n) == target.size()) Fail(path, ENOENT, action);
        const std::string linked(target.data(), static_cast<size_t>(n));
        if (linked.front() == '/') resolved.clear();
        push(linked);
    }
    return resolved.empty() ? "/" : resolved;
}

void SyncFolder(const std::string& folder) {
    // A failure here no longer endangers a file: the names are already in place.
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        Sync(dirFd);
        close(dirFd);
    }
}

// The names of the extended attributes of `fd` (none where the file system has none); false
// when they cannot be listed.
bool ListAttributes(int fd, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> buffer(4096);
    ssize_t n;
    while ((n = flistxattr(fd, buffer.data(), buffer.size())) < 0) {
        if (errno == ENOTSUP) return true;
        if (errno != ERANGE) return false;
        buffer.resize(buffer.size() * 4);
    }
    for (size_t start = 0; start < static_cast<size_t>(n);) {
        const std::string name(buffer.data() + start);
        names.push_back(name);
        start += name.size() + 1;
    }
    return true;
}

bool ReadAttribute(int fd, const std::string& name, std::vector<char>& value) {
    value.resize(4096);
    ssize_t n;
    while ((n = fgetxattr(fd, name.c_str(), value.data(), value.size())) < 0) {
        if (errno != ERANGE || value.size() > (1u << 20)) return false;
        value.resize(value.size() * 4);
    }
    value.resize(static_cast<size_t>(n));
    return true;
}

// Gives `to` exactly the extended attributes of `from`, the POSIX ACL among them (a default
// ACL of the folder that `to` took on is dropped); false when that cannot be done.
bool CopyAttributes(int from, int to) {
    std::vector<std::string> old;
    std::vector<std::string> inherited;
    if (!ListAttributes(from, old) || !ListAttributes(to, inherited)) return false;
    for (const std::string& name : inherited) {
        if (std::find(old.begin(), old.end(), name) == old.end() &&
            fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    std::vector<char> value;
    for (const std::string& name : old) {
        if (!ReadAttribute(from, name, value) ||
            fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// The copies of the old contents that in-place saves keep in the state folder:
// "unfinished-<key of the path>-<key of the file>-<pid>-XXXXXX-<name>", locked while their save
// runs. The file's key (device and inode, which a write in place keeps) finds the copy under
// another hard link's name too; the path's, after a move to another disk.
std::string Key(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a: short and stable
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
    return key;
}

constexpr std::string_view kCopyPrefix = "unfinished-";
constexpr size_t kKeyLength = 16;

std::string FileKey(const std::string& target) {
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) return std::string(kKeyLength, '-');
    return Key(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
}

std::string CopyPrefix(const std::string& target) {
    return std::string(kCopyPrefix) + Key(target) + "-" + FileKey(target) + "-";
}

// The copies of `target` that no running save holds, newest first.
std::vector<std::string> DeadCopies(const std::string& target) {
    std::vector<std::pair<timespec, std::string>> found;
    const std::string folder = UserStateFolder();
    const std::string pathKey = Key(target);
    const std::string fileKey = FileKey(target);
    if (DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.size() < kCopyPrefix.size() + 2 * kKeyLength + 2 ||
                name.substr(0, kCopyPrefix.size()) != kCopyPrefix)
                continue;
            const std::string_view keys = name.substr(kCopyPrefix.size());
            if (keys.substr(0, kKeyLength) != pathKey &&
                keys.substr(kKeyLength + 1, kKeyLength) != fileKey)
                continue;
            const std::string copy = folder + "/" + entry->d_name;
            int fd = open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st {};
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                flock(fd, LOCK_SH | LOCK_NB) == 0)
                found.emplace_back(st.st_mtim, copy);
            close(fd);
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec > b.first.tv_sec
                                                : a.first.tv_nsec > b.first.tv_nsec;
    });
    std::vector<std::string> copies;
    for (auto& f : found) copies.push_back(std::move(f.second));
    return copies;
}

// A save of `target` has ended whole: what killed saves kept of it is of no more use.
void RemoveDeadCopies(const std::string& target) {
    const std::vector<std::string> copies = DeadCopies(target);
    for (const std::string& copy : copies) unlink(copy.c_str());
    if (!copies.empty()) SyncFolder(UserStateFolder());
}

struct KeptCopy {
    std::string path;
    int fd = -1;  // holds the lock that tells a running save's copy from a killed one's
};

// Copies the old contents of `target` to the state folder and syncs them there, so that a
// save killed while it writes in place leaves them somewhere. Throws when it cannot.
KeptCopy KeepOldContents(const std::string& path, const std::string& target) {
    auto fail = [&path](const std::string& why) {
        throw FileError(FileError::Action::Write, path,
                        std::string("the old contents could not be kept first: ") + why);
    };
    int in = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) fail(std::strerror(errno));
    std::string old;
    const bool read = ReadAll(in, old);
    const int readErr = errno;
    close(in);
    if (!read) fail(std::strerror(readErr));
    const std::string folder = MakeUserStateFolder();
    if (folder.empty()) fail("no state folder of ours at " + UserStateFolder());
    const std::string suffix = "-" + NameOf(target).substr(0, 100);
    std::string pattern =
        folder + "/" + CopyPrefix(target) + std::to_string(getpid()) + "-XXXXXX" + suffix;
    KeptCopy copy;
    copy.fd = mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (copy.fd < 0) fail(folder + ": " + std::strerror(errno));
    copy.path = pattern;
    (void)flock(copy.fd, LOCK_EX | LOCK_NB);
    if (!WriteAll(copy.fd, old) || Sync(copy.fd) != 0) {
        const int err = errno;
        close(copy.fd);
        unlink(copy.path.c_str());
        fail(copy.path + ": " + std::strerror(err));
    }
    SyncFolder(folder);
    return copy;
}

void WriteInPlace(const std::string& path, const std::string& target, int fd,
                  std::string_view bytes) {
    KeptCopy copy;
    try {
        copy = KeepOldContents(path, target);
    } catch (...) {
        close(fd);
        throw;
    }
    bool written = ftruncate(fd, 0) == 0 && WriteAll(fd, bytes) && Sync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && written) {
        written = false;
        err = errno;
    }
    if (!written) {
        // The copy stays, unlocked: the next Open of the file offers it.
        close(copy.fd);
        Fail(path, err);
    }
    unlink(copy.path.c_str());
    close(copy.fd);
    RemoveDeadCopies(target);
}

struct Existing {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

// Writes a new file beside `target` and renames it over. False, with nothing left behind,
// when the folder takes no new file or an existing file's owner cannot be kept: the caller
// then writes in place. Throws on every other failure.
bool WriteBeside(const std::string& path, const std::string& target, std::string_view bytes,
                 const Existing* existing, int existingFd) {
    const std::string folder = FolderOf(target);
    RemoveLeftovers(folder, NameOf(target));
    std::string pattern =
        folder + "/" + TempPrefix(NameOf(target)) + std::to_string(getpid()) + "-XXXXXX";
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        if (existing) return false;
        Fail(path, errno);
    }
    const std::string temp = pattern;
    // Held until the rename: a save of the same file elsewhere leaves this one alone.
    (void)flock(fd, LOCK_EX | LOCK_NB);
    auto abandon = [&](int err) {
        close(fd);
        unlink(temp.c_str());
        Fail(path, err);
    };

    mode_t mode = 0666 & ~CurrentUmask();
    if (existing) {
        struct stat st {};
        if (fstat(fd, &st) != 0) abandon(errno);
        if ((st.st_uid != existing->uid || st.st_gid != existing->gid) &&
            fchown(fd, existing->uid, existing->gid) != 0) {
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        mode = existing->mode;
    }
    // After the owner: a change of owner clears the set-id bits.
    if (fchmod(fd, mode) != 0) abandon(errno);
    // After the mode, which would rewrite an ACL's mask. What cannot be copied would be lost
    // or would widen access: the caller writes in place instead.
    if (existing && !CopyAttributes(existingFd, fd)) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    if (!WriteAll(fd, bytes)) abandon(errno);
    if (Sync(fd) != 0) abandon(errno);
    if (beforeRenameHook) beforeRenameHook(temp);
    if (rename(temp.c_str(), target.c_str()) != 0) abandon(errno);
    close(fd);           // synced before the rename: a late close error changes nothing on disk
    SyncFolder(folder);  // the rename itself made durable
    RemoveDeadCopies(target);
    return true;
}

}  // namespace

void SaveFile(const std::string& path, std::string_view bytes) {
    if (path.empty()) Fail(path, ENOENT);
    const std::string target = FollowLinks(path, FileError::Action::Write);

    struct stat st {};
    if (lstat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) Fail(path, errno);
        WriteBeside(path, target, bytes, nullptr, -1);
        return;
    }
    if (S_ISDIR(st.st_mode)) Fail(path, EISDIR);
    if (!S_ISREG(st.st_mode)) throw FileError(FileError::Action::Write, path, kNotARegularFile);
    // Opening for writing asks the system whether we may write it, and gives its reason
    // when not; nothing is changed by it.
    int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Fail(path, errno);
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
        close(fd);
        Fail(path, EAGAIN);  // replaced while we looked
    }
    const Existing existing{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
    if (st.st_nlink == 1) {
        try {
            if (WriteBeside(path, target, bytes, &existing, fd)) {
                close(fd);
                return;
            }
        } catch (...) {
            close(fd);
            throw;
        }
    }
    WriteInPlace(path, target, fd, bytes);
}

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::string FindUnfinishedWrite(const std::string& path) {
    if (path.empty()) return {};
    try {
        const std::vector<std::string> copies =
            DeadCopies(FollowLinks(path, FileError::Action::Read));
        return copies.empty() ? std::string() : copies.front();
    } catch (const FileError&) {
        return {};
    }
}

void DiscardUnfinishedWrites(const std::string& path) {
    if (path.empty()) return;
    try {
        RemoveDeadCopies(FollowLinks(path, FileError::Action::Read));
    } catch (const FileError&) {
    }
}

void SetBeforeRenameHookForTesting(void (*hook)(const std::string&)) { beforeRenameHook = hook; }

void SetSyncForTesting(int (*sync)(int fd)) { syncForTesting = sync; }

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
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

int OpenRegularFile(const std::string& path) {
    if (path.empty()) Fail(path, ENOENT, FileError::Action::Read);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; O_NOCTTY: a terminal never
    // becomes ours.
    // The links are the kernel's to follow; only the shared-folder rule is held here too, as
    // the kernel may be told not to. Any other trouble on the way the open reports.
    try {
        FollowLinks(path, FileError::Action::Read);
    } catch (const FileError& e) {
        if (e.reason() == kForeignLinkInSharedFolder) throw;
    }
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Fail(path, errno, FileError::Action::Read);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        Fail(path, err, FileError::Action::Read);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        if (S_ISDIR(st.st_mode)) Fail(path, EISDIR, FileError::Action::Read);
        throw FileError(FileError::Action::Read, path, kNotARegularFile);
    }
    return fd;
}

bool IsSpecialFileReason(std::string_view reason) {
    return reason == kNotARegularFile || reason == std::strerror(EISDIR);
}

std::string ReadWholeFile(const std::string& path, size_t limit) {
    int fd = OpenRegularFile(path);
    std::string out;
    bool ok = ReadAll(fd, out, limit);
    int err = errno;
    close(fd);
    if (!ok) Fail(path, err, FileError::Action::Read);
    return out;
}

bool ReadAll(int fd, std::string& out, size_t limit) {
    char buffer[65536];
    while (out.size() < limit) {
        ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace quendal
