#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_error.h"

namespace quendal {
namespace {

[[noreturn]] void Fail(const std::string& path, int err) {
    throw FileError(path, std::strerror(err));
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

const char kTempInfix[] = ".tmp-";

// Leftovers of a save that was killed between its write and its rename.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
    const std::string prefix = "." + name + kTempInfix;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        std::string_view entryName(entry->d_name);
        if (entryName.size() == prefix.size() + 6 && entryName.substr(0, prefix.size()) == prefix)
            unlink((folder + "/" + std::string(entryName)).c_str());
    }
    closedir(dir);
}

mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    if (path.empty()) Fail(path, ENOENT);
    const std::string folder = FolderOf(path);
    RemoveStaleTemporaries(folder, NameOf(path));
    std::string temp = folder + "/." + NameOf(path) + kTempInfix + "XXXXXX";
    std::vector<char> pattern(temp.begin(), temp.end());
    pattern.push_back('\0');
    int fd = mkstemp(pattern.data());
    if (fd < 0) Fail(path, errno);
    temp.assign(pattern.data());

    auto abandon = [&](int err) {
        close(fd);
        unlink(temp.c_str());
        Fail(path, err);
    };

    // Keep the mode of the file being replaced; a new file gets the usual one.
    struct stat st {};
    mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (fchmod(fd, mode) != 0) abandon(errno);

    if (!WriteAll(fd, bytes)) abandon(errno);
    if (fsync(fd) != 0) abandon(errno);
    if (close(fd) != 0) {
        int err = errno;
        unlink(temp.c_str());
        Fail(path, err);
    }
    if (beforeRenameHook) beforeRenameHook(temp);
    if (rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        unlink(temp.c_str());
        Fail(path, err);
    }
    // Make the rename itself durable; a failure here no longer endangers either file.
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
}

void SetBeforeRenameHookForTesting(void (*hook)(const std::string&)) { beforeRenameHook = hook; }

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

std::string ReadWholeFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(path, errno);
    std::string out;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            close(fd);
            Fail(path, err);
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

}  // namespace quendal
