// Where the running program lives, the name it goes by, and the path helpers around them.
#pragma once

#include <string>
#include <string_view>

namespace quendal {

// The full path of the running executable; empty when the system will not say.
std::string ExecutablePath();

// The file name of `path` without its folder and without its last extension:
// "/opt/my.tool.exe" gives "my.tool", "quendal" gives "quendal". A name whose only full stop
// is its first character (".quendal") is kept whole.
std::string BaseNameOf(std::string_view path);

// The folder part of `path` without the trailing slash: "/opt/q/quendal" gives "/opt/q",
// "/quendal" gives "/", a bare name gives ".".
std::string FolderOf(std::string_view path);

// Creates `folder` and any missing folders above it; true when it exists afterwards.
bool MakeFolders(const std::string& folder);

// BaseNameOf(ExecutablePath()).
std::string ExecutableBaseName();

}  // namespace quendal
