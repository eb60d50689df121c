// Saving and reading files the way careful editors do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendal {

// Saves `bytes` as the file at `path`; throws FileError (path, the system's reason) on any
// failure.
// - A symbolic link is saved through to the file it points to; the link stays a link. As the
//   kernel's fs.protected_symlinks does, a link in a sticky world-writable folder is followed
//   only when it is ours or the folder owner's, whatever that setting says.
// - Normally a new file is written beside the target, synced and renamed over it, so the old
//   file is replaced whole or left exactly as it was. It keeps the old file's mode, owner and
//   group; a new file is made as any program makes one (0666 less the umask, or as the
//   folder's default ACL says).
// - The new file takes the old one's extended attributes, its POSIX ACL among them.
// - The target is written in place (truncated, written, synced) when it has more than one
//   hard link, when its folder takes no new file, or when its owner, group or extended
//   attributes could not be kept. The old contents are first copied to the user's state
//   folder (platform/state_folder.h) and synced there; the copy goes once the new contents
//   are synced. A save killed or failing in between leaves the copy for FindUnfinishedWrite;
//   a save that cannot make the copy is refused, the file untouched.
// - A save that ends whole removes what killed saves of the same file kept.
// - A target the process may not write, or that is no regular file, is refused untouched.
// - A temporary that a killed save left beside the target is removed when it is certainly
//   one of ours (our name, owner, a dead process id in its name, nobody holding its lock).
// - Private: what it holds is the user's alone (an address, a secret): a file written beside
//   keeps only its owner's bits, so a new one is 0600 (POSIX; on Windows the folder's rights
//   decide).
enum class FileAccess { AsFound, Private };
void SaveFile(const std::string& path, std::string_view bytes,
              FileAccess access = FileAccess::AsFound);

// The copy of its old contents that an in-place save of `path` (the file it names, links
// followed) left when it was killed or failed before the new contents were on disk; empty
// when there is none. The newest where several were left. A save still running is not seen.
std::string FindUnfinishedWrite(const std::string& path);
// Removes those copies, as a save of the file that ends whole does.
void DiscardUnfinishedWrites(const std::string& path);

// What tells one state of a file from another: a save by rename makes a new inode, a write
// in place a new size or modification time, and every change a new change time, which a
// program may not set back as it may the modification time.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the file `path` names (links followed); nothing when it cannot be looked at.
std::optional<FileStamp> StampOf(const std::string& path);

// Tests only: called with the temporary file's path after it is written and synced, right
// before the rename.
void SetBeforeRenameHookForTesting(void (*hook)(const std::string& tempPath));
// Tests only: replaces fsync for the files and the folder that SaveFile writes (nullptr: fsync
// again).
void SetSyncForTesting(int (*sync)(int fd));

// Writes every byte to `fd`, going on after short writes and signals; false with errno set.
bool WriteAll(int fd, std::string_view bytes);

// Opens a file for reading without ever waiting on it: a FIFO, a device or a folder is
// refused with FileError, so is anything open fails on, and a link SaveFile would not follow. The
// descriptor is the caller's.
int OpenRegularFile(const std::string& path);

// Reads a regular file whole, or its first `limit` bytes; throws FileError when it cannot be
// opened or read, or is no regular file.
std::string ReadWholeFile(const std::string& path, size_t limit = static_cast<size_t>(-1));

// Appends what `fd` gives, up to `limit` bytes in all or its end; false with errno set.
bool ReadAll(int fd, std::string& out, size_t limit = static_cast<size_t>(-1));

// The reason a special file is refused with.
inline constexpr const char* kNotARegularFile = "not a regular file";
// The reason a symbolic link is refused with that neither we nor the folder's owner placed in
// a sticky folder that anyone may write to (/tmp): it may point anywhere its owner chose.
inline constexpr const char* kForeignLinkInSharedFolder =
    "symbolic link of another user in a shared folder";
// True for the reasons OpenRegularFile refuses a file that exists but is no regular file.
bool IsSpecialFileReason(std::string_view reason);

}  // namespace quendal
