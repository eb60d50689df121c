// The autosave's rules, the same on every system: which files a start takes over, and in
// what order. The lock and the writes are autosave_file_posix.cpp's and autosave_file_win.cpp's.
#include "platform/autosave_file.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/autosave_file_system.h"
#include "platform/user_folders.h"

namespace quendal {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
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
    if (fd_ >= 0) autosave_system::Release(fd_);
    fd_ = -1;
}

AutosaveFile::Adopted AutosaveFile::Adopt(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = autosave_system::LockLeft(path);
    if (fd < 0) return Adopted::Gone;
    if (!ReadAll(fd, bytes, kMostAutosaveBytes + 1)) {
        bytes.clear();
        autosave_system::Release(fd);
        return Adopted::Gone;
    }
    const bool tooLarge = bytes.size() > kMostAutosaveBytes;
    if (tooLarge) bytes.clear();
    Close();
    fd_ = fd;
    path_ = path;
    return tooLarge ? Adopted::TooLarge : Adopted::Read;
}

std::string AutosaveFile::SetAside() {
    if (fd_ < 0) return {};
    const size_t slash = path_.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    const std::string aside = JoinPath(folder, std::string(kSetAsidePrefix) + name);
    if (!autosave_system::MoveHeld(fd_, path_, aside)) return {};
    Close();
    path_.clear();
    return aside;
}

std::vector<std::string> LeftAutosaves(const std::string& folder) {
    std::vector<std::pair<std::pair<int64_t, int64_t>, std::string>> found;
    if (folder.empty()) return {};
    for (const std::string& name : NamesIn(folder)) {
        const bool kept = StartsWith(name, kAutosavePrefix);
        if (!kept && !StartsWith(name, kAutosaveTempPrefix)) continue;
        const std::string path = JoinPath(folder, name);
        const int fd = autosave_system::LockLeft(path);
        if (fd < 0) continue;
        if (kept) {
            found.emplace_back(autosave_system::WrittenAt(fd), path);
            autosave_system::Release(fd);
        } else {
            autosave_system::RemoveHeld(fd, path);  // a Keep killed before its rename
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> paths;
    for (auto& f : found) paths.push_back(std::move(f.second));
    return paths;
}

}  // namespace quendal
