#include "platform/autosave_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/file_error.h"

namespace quendal {
namespace {

constexpr std::string_view kPrefix = "autosave-";
// Half-written ones: never taken for a kept file.
constexpr std::string_view kTempPrefix = ".autosave-";

[[noreturn]] void Fail(const std::string& path, int err) {
    throw FileError(FileError::Action::Write, path, std::strerror(err));
}

void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A file of ours that nobody holds the lock of, still at `path` (not a name a rename has
// since given to another file). The descriptor keeps the lock; -1 when it is not such a file.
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
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void AutosaveFile::Keep(const std::string& folder, std::string_view bytes) {
    const std::string stem = std::string(kPrefix) + std::to_string(getpid()) + "-";
    std::string temp =
        folder + "/" + std::string(kTempPrefix) + std::to_string(getpid()) + "-XXXXXX";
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

bool AutosaveFile::Adopt(const std::string& path, std::string& bytes) {
    int fd = LockLeft(path);
    if (fd < 0) return false;
    bytes.clear();
    if (!ReadAll(fd, bytes)) {
        close(fd);
        return false;
    }
    Close();
    fd_ = fd;
    path_ = path;
    return true;
}

std::vector<std::string> LeftAutosaves(const std::string& folder) {
    std::vector<std::pair<timespec, std::string>> found;
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!dir) return {};
    while (dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        const bool kept = StartsWith(name, kPrefix);
        if (!kept && !StartsWith(name, kTempPrefix)) continue;
        const std::string path = folder + "/" + entry->d_name;
        int fd = LockLeft(path);
        if (fd < 0) continue;
        if (!kept) {
            unlink(path.c_str());  // a Keep killed before its rename
        } else {
            struct stat st {};
            fstat(fd, &st);
            found.emplace_back(st.st_mtim, path);
        }
        close(fd);
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec < b.first.tv_sec
                                                : a.first.tv_nsec < b.first.tv_nsec;
    });
    std::vector<std::string> paths;
    for (auto& f : found) paths.push_back(std::move(f.second));
    return paths;
}

}  // namespace quendal
