// Windows only: whose a file or folder is, by the security identifiers the system keeps.
#pragma once

#include <windows.h>

#include <string>

namespace quendal {

// True when the owner of what `path` names is the user this process runs as.
bool OwnedByThisUser(const std::wstring& path);

}  // namespace quendal
