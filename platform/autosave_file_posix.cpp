// The autosave's system calls on POSIX: flock for the lock, mkostemp for the names.
#include "platform/autosave_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/autosave_file_system.h"
#include "platform/file_error.h"

namespace quendal {
namespace {

[[noreturn]] void Fail(const std::string& path, int err) {
    throw FileError(FileError::Action::Write, path, std::strerror(err));
}

void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

void AutosaveFile::Keep(const std::string& folder, std::string_view bytes) {
    const std::string stem = std::string(kAutosavePrefix) + std::to_string(getpid()) + "-";
    std::string temp =
        folder + "/" + std::string(kAutosaveTempPrefix) + std::to_string(getpid()) + "-XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) Fail(temp, errno);
    auto failed = [&](int err) {
        close(fd);
        unlink(temp.c_str());
        Fail(path_.empty() ? temp : path_, err);
    };
    // Locked before it has a name another start could look at.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) failed(errno);
    if (fchmod(fd, 0600) != 0 || !WriteAll(fd, bytes) || fsync(fd) != 0) failed(errno);
    // The first keep names the file after the temporary's random part: unique in the folder.
    const std::string target =
        path_.empty() ? folder + "/" + stem + temp.substr(temp.size() - 6) : path_;
    if (rename(temp.c_str(), target.c_str()) != 0) failed(errno);
    SyncFolder(folder);
    Close();
    fd_ = fd;
    path_ = target;
}

void AutosaveFile::Remove() {
    if (path_.empty()) return;
    const std::string folder = path_.substr(0, path_.rfind('/'));
    unlink(path_.c_str());
    SyncFolder(folder);
    Close();
    path_.clear();
}

namespace autosave_system {

int LockLeft(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat held {
    }, named{};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) ||
        held.st_uid != geteuid() || held.st_nlink == 0 || lstat(path.c_str(), &named) != 0 ||
        named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
        close(fd);
        return -1;
    }
    return fd;
}

std::pair<int64_t, int64_t> WrittenAt(int fd) {
    struct stat st {};
    fstat(fd, &st);
    return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

void Release(int fd) { close(fd); }

// Unlinked while still locked: no other start takes the name meanwhile.
void RemoveHeld(int fd, const std::string& path) {
    unlink(path.c_str());
    close(fd);
}

bool MoveHeld(int, const std::string& from, const std::string& to) {
    // The lock goes with the file; the names are unique, so nothing is replaced.
    if (rename(from.c_str(), to.c_str()) != 0) return false;
    SyncFolder(from.substr(0, from.rfind('/')));
    return true;
}

}  // namespace autosave_system

}  // namespace quendal
