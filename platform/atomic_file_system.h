// Inside atomic_file: the system calls that atomic_file.cpp's rules stand on, defined once in
// atomic_file_posix.cpp and once in atomic_file_win.cpp. Paths are UTF-8; a descriptor is the C
// runtime's on both systems, always binary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_error.h"

namespace quendal::file_system {

// Owns a descriptor; closes it unless released.
class OwnedFile {
  public:
    explicit OwnedFile(int fd = -1) : fd_(fd) {}
    ~OwnedFile();
    OwnedFile(OwnedFile&& other) noexcept : fd_(other.release()) {}
    OwnedFile& operator=(OwnedFile&& other) noexcept;
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    int get() const { return fd_; }
    int release();
    // Closes now; the close's own result (0, or -1 with errno set).
    int close();

  private:
    int fd_;
};

// ---- shared rules, atomic_file.cpp ----

[[noreturn]] void FailErrno(const std::string& path, int err,
                            FileError::Action action = FileError::Action::Write);
// fsync or its test stand-in.
int Sync(int fd);
void RunBeforeRenameHook(const std::string& tempPath);
// The name part that a save's temporaries beside `name` start with.
std::string TempPrefix(const std::string& name);
// Removes the temporaries that killed saves of `name` left in `folder`.
void RemoveLeftovers(const std::string& folder, const std::string& name);
// A save of `target` has ended whole: what killed saves kept of it goes.
void RemoveDeadCopies(const std::string& target);

// ---- system calls, atomic_file_posix.cpp and atomic_file_win.cpp ----

// strerror's words, the same on both systems.
std::string ErrnoReason(int err);
int CloseFile(int fd);
int SyncFile(int fd);
// Makes the names in `folder` durable where the system needs telling.
void SyncFolder(const std::string& folder);
// One write or read; what the call returns, negative with errno set.
long WriteSome(int fd, const char* data, size_t size);
long ReadSome(int fd, char* data, size_t size);
bool RemoveFile(const std::string& path);

// `name` cut to `units` (POSIX: bytes; Windows: UTF-16 units, as its names count).
std::string Shortened(const std::string& name, size_t units);
// How much of a target's name its temporaries carry.
extern const size_t kTempNameUnits;

struct UniqueFile {
    int fd = -1;  // open for writing, held so that no scan takes it for a dead one
    std::string path;
    std::string reason;    // why not, when fd < 0
    bool refused = false;  // the folder takes no new file from us
};
// Makes a new file `prefix` + a part no other file in `folder` has + `suffix`.
UniqueFile CreateUniqueFile(const std::string& folder, const std::string& prefix,
                            const std::string& suffix);
// Whether `part` is one CreateUniqueFile makes.
bool IsUniquePart(std::string_view part);
uint64_t CurrentProcessId();
// True also where the answer is unknown or the id is none a process can have.
bool ProcessAlive(uint64_t pid);
// Removes `path` when it is certainly a temporary of ours: a plain file of ours with one link
// that nobody holds.
void RemoveIfLeftover(const std::string& path);

// Where a save of `path` goes: its links followed, as the system follows them.
std::string ResolveTarget(const std::string& path, FileError::Action action);
// Tells a file through its hard links and writes in place: empty when `target` cannot be
// looked at.
std::string FileIdentity(const std::string& target);
// Whether copies in the state folder `folder` may be trusted at all.
bool FolderMayHoldCopies(const std::string& folder);
// When the copy at `path` was written, in a form that orders; nothing when it is not a dead
// copy of ours (a running save holds it, it is no plain file of ours).
std::optional<std::pair<int64_t, int64_t>> DeadCopyWritten(const std::string& path);
// The bytes of `target` to keep before it is written in place; false with the reason.
bool ReadForKeeping(const std::string& target, std::string& bytes, std::string& reason);
// Lets go of a kept copy that is no longer needed, and removes it.
void DropKeptCopy(int fd, const std::string& path);
// Empties the file open for writing at its start.
bool Truncate(int fd);

// The file a save writes to, looked at and found writable; throws FileError when the save is
// refused.
struct SaveTarget {
    std::string path;  // links followed
    bool exists = false;
    bool oneLink = true;
    OwnedFile file;  // the target open for writing, where the system keeps it open
    // What the new file takes over: POSIX owner, group and mode; Windows' attributes in `mode`.
    uint32_t owner = 0;
    uint32_t group = 0;
    uint32_t mode = 0;
    bool userAlone = false;  // FileAccess::Private: POSIX keeps only the owner's bits
};
SaveTarget OpenForSave(const std::string& path);
// Writes a new file beside the target and puts it in the target's place. False, nothing left
// behind, when the new file could not keep what the old one had: the save goes in place then.
bool SaveBeside(const std::string& path, SaveTarget& target, std::string_view bytes);
// The target open for writing in place.
OwnedFile OpenInPlace(const std::string& path, SaveTarget& target);

}  // namespace quendal::file_system
