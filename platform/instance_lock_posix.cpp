#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quendal {
namespace {

int Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return -1;
}

}  // namespace

int OpenPrivateFolder(const std::string& folder, bool create, std::string* error) {
    if (folder.empty()) return Fail(error, "no folder given");
    if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Fail(error, folder + ": " + std::strerror(errno));
    // O_NOFOLLOW: a symbolic link planted under our name is refused, not followed.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Fail(error, folder + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        return Fail(error, folder + ": " + std::strerror(err));
    }
    if (st.st_uid != geteuid()) {
        close(fd);
        return Fail(error, folder + ": owned by another user");
    }
    if ((st.st_mode & 077) != 0) {
        // Only we could have opened our own folder up; close it again when it is ours to make.
        if (!create || fchmod(fd, 0700) != 0) {
            close(fd);
            return Fail(error, folder + ": open to other users");
        }
    }
    return fd;
}

namespace {

// OpenRuntimeFolder, also saying which folder it opened.
int OpenRuntimeFolderAt(const std::string& xdgRuntimeDir, const std::string& tempRoot,
                        std::string* error, std::string* path) {
    if (!xdgRuntimeDir.empty() && xdgRuntimeDir.front() == '/') {
        int fd = OpenPrivateFolder(xdgRuntimeDir, false, nullptr);
        if (fd >= 0) {
            if (path) *path = xdgRuntimeDir;
            return fd;
        }
    }
    const std::string own = tempRoot + "/quendal-" + std::to_string(geteuid());
    int fd = OpenPrivateFolder(own, true, error);
    if (fd >= 0 && path) *path = own;
    return fd;
}

int OpenRuntimeFolderAt(std::string* error, std::string* path) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    return OpenRuntimeFolderAt(xdg ? xdg : "", "/tmp", error, path);
}

}  // namespace

int OpenRuntimeFolder(const std::string& xdgRuntimeDir, const std::string& tempRoot,
                      std::string* error) {
    return OpenRuntimeFolderAt(xdgRuntimeDir, tempRoot, error, nullptr);
}

int OpenRuntimeFolder(std::string* error) { return OpenRuntimeFolderAt(error, nullptr); }

std::string RuntimeFolderPath(std::string* error) {
    std::string path;
    int fd = OpenRuntimeFolderAt(error, &path);
    if (fd < 0) return {};
    close(fd);
    return path;
}

bool IsOwnSocket(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

bool PeerIsSameUser(int fd) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == geteuid();
}

void InstanceLock::Release() {
    // The file stays: removing it would let a newcomer lock a fresh file while a waiter still
    // holds the old one.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

InstanceLock InstanceLock::Acquire(const std::string& name) {
    InstanceLock lock;
    std::string path;
    int folder = OpenRuntimeFolderAt(&lock.error_, &path);
    if (folder < 0) return lock;
    lock = AcquireIn(folder, name);
    close(folder);
    lock.folder_ = path;
    return lock;
}

InstanceLock InstanceLock::AcquireIn(int folderFd, const std::string& name) {
    InstanceLock lock;
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        lock.error_ = "not a usable name: " + name;
        return lock;
    }
    const std::string file = name + ".lock";
    // O_CLOEXEC: a program we start (a browser, a mail client) must not inherit the lock and
    // keep the name taken after we are gone.
    int fd = openat(folderFd, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        lock.error_ = file + ": " + std::strerror(errno);
        return lock;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) {
            lock.state_ = State::HeldElsewhere;
        } else {
            lock.error_ = file + ": " + std::strerror(err);
        }
        return lock;
    }
    lock.fd_ = fd;
    lock.state_ = State::Held;
    return lock;
}

}  // namespace quendal
