// The save's system calls on POSIX: links followed by hand, owner, mode and extended
// attributes kept on the new file, flock for what a running save holds.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/atomic_file_system.h"
#include "platform/file_error.h"

namespace quendal {
namespace file_system {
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

// A new file `prefix` + six letters or digits + `suffix` in `folder`, made with `mode` as the
// kernel takes it (less the umask, or as the folder's default ACL says), and locked.
UniqueFile CreateUniqueFileWithMode(const std::string& folder, const std::string& prefix,
                                    const std::string& suffix, mode_t mode) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    UniqueFile made;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string unique(6, ' ');
        for (char& c : unique) c = kLetters[random() % (sizeof kLetters - 1)];
        made.path = folder + "/" + prefix + unique + suffix;
        made.fd = open(made.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (made.fd >= 0 || errno != EEXIST) break;
    }
    if (made.fd < 0) {
        made.reason = std::strerror(errno);
        made.refused = true;
        made.path.clear();
        return made;
    }
    (void)flock(made.fd, LOCK_EX | LOCK_NB);
    return made;
}

}  // namespace

std::string ErrnoReason(int err) { return std::strerror(err); }

int CloseFile(int fd) { return close(fd); }

int SyncFile(int fd) { return fsync(fd); }

void SyncFolder(const std::string& folder) {
    // A failure here no longer endangers a file: the names are already in place.
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        Sync(dirFd);
        close(dirFd);
    }
}

long WriteSome(int fd, const char* data, size_t size) { return write(fd, data, size); }

long ReadSome(int fd, char* data, size_t size) { return read(fd, data, size); }

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

// The name is cut so that a temporary's whole name stays within NAME_MAX.
const size_t kTempNameUnits = 200;

std::string Shortened(const std::string& name, size_t units) { return name.substr(0, units); }

UniqueFile CreateUniqueFile(const std::string& folder, const std::string& prefix,
                            const std::string& suffix) {
    return CreateUniqueFileWithMode(folder, prefix, suffix, 0600);
}

bool IsUniquePart(std::string_view part) {
    return part.size() == 6 && std::all_of(part.begin(), part.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

uint64_t CurrentProcessId() { return static_cast<uint64_t>(getpid()); }

bool ProcessAlive(uint64_t pid) {
    if (pid > static_cast<uint64_t>(INT_MAX)) return true;  // no process of ours
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A save locks its temporary while it writes; the lock and a look under the name again tell
// that nobody has it and that the name still is that file.
void RemoveIfLeftover(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    struct stat named {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
        named.st_ino == st.st_ino && named.st_dev == st.st_dev) {
        unlink(path.c_str());
    }
    close(fd);
}

std::string ResolveTarget(const std::string& path, FileError::Action action) {
    return FollowLinks(path, action);
}

std::string FileIdentity(const std::string& target) {
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool FolderMayHoldCopies(const std::string&) { return true; }

std::optional<std::pair<int64_t, int64_t>> DeadCopyWritten(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::pair<int64_t, int64_t>> written;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        flock(fd, LOCK_SH | LOCK_NB) == 0)
        written.emplace(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    close(fd);
    return written;
}

bool ReadForKeeping(const std::string& target, std::string& bytes, std::string& reason) {
    int in = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const bool read = ReadAll(in, bytes);
    const int readErr = errno;
    close(in);
    if (!read) reason = std::strerror(readErr);
    return read;
}

// Unlinked while still locked: no scan meanwhile takes it for a killed save's.
void DropKeptCopy(int fd, const std::string& path) {
    unlink(path.c_str());
    close(fd);
}

bool Truncate(int fd) { return ftruncate(fd, 0) == 0; }

SaveTarget OpenForSave(const std::string& path) {
    if (path.empty()) Fail(path, ENOENT);
    SaveTarget target;
    target.path = FollowLinks(path, FileError::Action::Write);
    struct stat st {};
    if (lstat(target.path.c_str(), &st) != 0) {
        if (errno != ENOENT) Fail(path, errno);
        return target;
    }
    if (S_ISDIR(st.st_mode)) Fail(path, EISDIR);
    if (!S_ISREG(st.st_mode)) throw FileError(FileError::Action::Write, path, kNotARegularFile);
    // Opening for writing asks the system whether we may write it, and gives its reason
    // when not; nothing is changed by it.
    target.file =
        OwnedFile(open(target.path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (target.file.get() < 0) Fail(path, errno);
    struct stat opened {};
    if (fstat(target.file.get(), &opened) != 0 || opened.st_ino != st.st_ino ||
        opened.st_dev != st.st_dev)
        Fail(path, EAGAIN);  // replaced while we looked
    target.exists = true;
    target.oneLink = st.st_nlink == 1;
    target.owner = st.st_uid;
    target.group = st.st_gid;
    target.mode = st.st_mode & 07777;
    return target;
}

// False, with nothing left behind, when the folder takes no new file or an existing file's
// owner or attributes cannot be kept.
bool SaveBeside(const std::string& path, SaveTarget& target, std::string_view bytes) {
    const std::string folder = FolderOf(target.path);
    const std::string name = NameOf(target.path);
    RemoveLeftovers(folder, name);
    // A new file is made as the kernel makes any (touch's mode, the folder's default ACL);
    // one that takes an old file's place is made private and given its owner, mode and ACL.
    // What is the user's alone keeps only the owner's bits either way.
    UniqueFile made =
        CreateUniqueFileWithMode(folder, TempPrefix(name) + std::to_string(getpid()) + "-", "",
                                 target.exists || target.userAlone ? 0600 : 0666);
    if (made.fd < 0) {
        if (target.exists) return false;
        throw FileError(FileError::Action::Write, path, made.reason);
    }
    const int fd = made.fd;
    const std::string& temp = made.path;
    auto abandon = [&](int err) {
        close(fd);
        unlink(temp.c_str());
        Fail(path, err);
    };
    auto giveUp = [&] {
        close(fd);
        unlink(temp.c_str());
        return false;
    };

    if (target.exists) {
        struct stat st {};
        if (fstat(fd, &st) != 0) abandon(errno);
        if ((st.st_uid != target.owner || st.st_gid != target.group) &&
            fchown(fd, target.owner, target.group) != 0)
            return giveUp();
        // After the owner: a change of owner clears the set-id bits.
        if (fchmod(fd, target.userAlone ? target.mode & S_IRWXU : target.mode) != 0) abandon(errno);
        // After the mode, which would rewrite an ACL's mask. What cannot be copied would be
        // lost or would widen access: the caller writes in place instead.
        if (!CopyAttributes(target.file.get(), fd)) return giveUp();
    }
    if (!WriteAll(fd, bytes)) abandon(errno);
    if (Sync(fd) != 0) abandon(errno);
    RunBeforeRenameHook(temp);
    if (rename(temp.c_str(), target.path.c_str()) != 0) abandon(errno);
    close(fd);           // synced before the rename: a late close error changes nothing on disk
    SyncFolder(folder);  // the rename itself made durable
    RemoveDeadCopies(target.path);
    return true;
}

OwnedFile OpenInPlace(const std::string&, SaveTarget& target) { return std::move(target.file); }

}  // namespace file_system

using namespace file_system;

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
                     st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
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
    // A regular file after all: its reads are the ordinary ones.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace quendal
