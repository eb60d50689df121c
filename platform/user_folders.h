// Where the program finds and keeps its things: the current folder, the user's data and
// settings homes, the data shipped beside the executable, and paths in the system's own form.
#pragma once

#include <string>
#include <string_view>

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
// Whether settings may be kept in `folder` (a copy carried with its program): one this user
// may write to (Windows: one this user owns, so never a folder the setup installed for all).
bool MayKeepSettingsIn(const std::string& folder);

// True for a path that does not depend on the current folder ("/x"; Windows "C:\x", "\\s\x").
bool IsAbsolutePath(std::string_view path);
// `folder` and `name` with the system's separator between them.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace quendal
