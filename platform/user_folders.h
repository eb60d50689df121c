// Where the program finds and keeps its things: the current folder, the user's data and
// settings homes, the data shipped beside the executable, and paths in the system's own form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendal {

// The process's current folder; empty when the system will not say.
std::string CurrentFolder();

// The home of the user's data files: $XDG_DATA_HOME when absolute, else ~/.local/share
// (Windows: %APPDATA%). Empty when neither is known.
std::string UserDataHome();
// The home of the user's settings: $XDG_CONFIG_HOME when absolute, else ~/.config (Windows:
// %APPDATA%). Empty when neither is known.
std::string UserConfigHome();

// The folder of the data installed with the program at `executable`: <exe>/../share/quendal
// (Windows: the executable's own folder, where the setup puts them).
std::string ProgramDataFolder(const std::string& executable);

// True when something (a file, a folder) is at `path`.
bool Exists(const std::string& path);
// Whether settings may be kept in `folder` (a copy unpacked in one's own folder): a folder
// TrustOfPlace trusts that this user owns, and on POSIX not root's, so never an installed
// program's folder, where an ini planted by one run would steer every user's program.
bool MayKeepSettingsIn(const std::string& folder);
// Makes `folder` and the folders above it and holds the last to this user alone, for what is
// theirs only (autosaves, kept copies, the sent record): empty when it may be used, else why
// not (another user's, a link, a mode wider than 0700 that cannot be narrowed, read-only).
// POSIX: made 0700, narrowed to 0700 when it was ours and wider. Windows: the user's own, no
// reparse point; a folder made below the profile inherits rights for the user alone.
std::string MakePrivateFolder(const std::string& folder);
// The names of the entries in `folder`, in no order; none when it cannot be read.
std::vector<std::string> NamesIn(const std::string& folder);

// True for a path that does not depend on the current folder ("/x"; Windows "C:\x", "\\s\x").
bool IsAbsolutePath(std::string_view path);
// `folder` and `name` with the system's separator between them.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace quendal
