// Windows only: whose a file or folder is, by the security identifiers the system keeps.
#pragma once

#include <windows.h>

#include <string>

namespace quendal {

enum class FileOwner {
    ThisUser,  // the user this process runs as
    System,    // the administrators, the system, the installer service
    Other,     // anyone else
    Unknown,   // the system would not say
};
FileOwner OwnerOf(const std::wstring& path);

// True when what `path` names lets every user, every signed-in user or the Users group write
// it (or, a folder, add to it or delete in it), by an entry of its own access list.
bool WritableByEveryone(const std::wstring& path);

// True when the owner of what `path` names is the user this process runs as.
inline bool OwnedByThisUser(const std::wstring& path) {
    return OwnerOf(path) == FileOwner::ThisUser;
}

}  // namespace quendal
