// Inside autosave_file: the system calls under autosave_file.cpp's rules, defined in
// autosave_file_posix.cpp and autosave_file_win.cpp. A descriptor is the C runtime's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quendal {

// The kept files' names: "autosave-<pid>-<unique part>"; half-written ones, never taken for a
// kept file, start with a dot.
inline constexpr std::string_view kAutosavePrefix = "autosave-";
inline constexpr std::string_view kAutosaveTempPrefix = ".autosave-";
// One a start could not read, set aside: no start offers it again.
inline constexpr std::string_view kSetAsidePrefix = "unreadable-";

namespace autosave_system {

// A file of ours that nobody holds the lock of, still at `path` (not a name a rename has
// since given to another file). The descriptor keeps the lock; -1 when it is not such a file.
int LockLeft(const std::string& path);
// When the file open as `fd` was last written, in a form that orders.
std::pair<int64_t, int64_t> WrittenAt(int fd);
// Lets go of the file and so of its lock.
void Release(int fd);
// Removes the file held as `fd`, letting go of it.
void RemoveHeld(int fd, const std::string& path);
// Gives the file held as `fd` at `from` the name `to` (which is not taken), still held.
bool MoveHeld(int fd, const std::string& from, const std::string& to);

}  // namespace autosave_system
}  // namespace quendal
