// Edits kept aside while a form is edited, so that a crash, a kill or a power cut loses no
// more than the last few seconds of typing. Each copy of the program keeps its one file in the
// user's state folder, "autosave-<pid>-XXXXXX", and holds an advisory lock (flock) on it for as
// long as it lives: the kernel drops the lock however the process ends, so a file whose lock
// nobody holds was left by a copy that is gone, and one that is held belongs to a live copy.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quendal {

// A form's fields as typed are a kilobyte or two; a larger file was written by no autosave,
// and is not read into memory to find out.
inline constexpr size_t kMostAutosaveBytes = 1024 * 1024;

class AutosaveFile {
  public:
    AutosaveFile() = default;
    // Closes the file and so lets go of its lock; the file stays, as after a crash.
    ~AutosaveFile();
    AutosaveFile(AutosaveFile&& other) noexcept;
    AutosaveFile& operator=(AutosaveFile&& other) noexcept;
    AutosaveFile(const AutosaveFile&) = delete;
    AutosaveFile& operator=(const AutosaveFile&) = delete;

    // Keeps `bytes` in `folder` (which must exist): written beside, synced, renamed over what
    // was kept before, the folder synced; the lock is held on the new file before the rename,
    // so the name is never free. Throws FileError; what was kept before then stays.
    void Keep(const std::string& folder, std::string_view bytes);
    // Removes the kept file: a save, or a close without saving, made it needless.
    void Remove();
    bool kept() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // Takes over a file that a copy that is gone left (as LeftAutosaves lists it): locked, so
    // that no other start offers it.
    enum class Adopted {
        Gone,      // no longer left: a live copy holds it, another start took it, it is gone
        Read,      // taken over, its bytes in `bytes`
        TooLarge,  // taken over unread: more than kMostAutosaveBytes, which no autosave writes
    };
    Adopted Adopt(const std::string& path, std::string& bytes);
    // Moves the file taken over out of later starts' way, unread or unreadable, kept for the
    // person to look at: "unreadable-<its name>" in its folder. The new path; empty when it
    // could not be moved (it is then left, and offered again).
    std::string SetAside();

  private:
    void Close();

    int fd_ = -1;
    std::string path_;
};

// The files in `folder` that copies that are gone left, oldest first. Temporaries that a
// killed Keep left half written are removed on the way.
std::vector<std::string> LeftAutosaves(const std::string& folder);

}  // namespace quendal
