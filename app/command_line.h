// quendal's command line: [FILE.zrg], --help, --version.
#pragma once

#include <string>
#include <vector>

namespace quendal {

struct CommandLine {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    std::string file;   // the form file to open at start, as given; empty: none
    std::string error;  // Usage: what was wrong
};

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The path a running copy with another current folder opens for `given` (a file: URL taken
// too), as bytes: a name holding a line break or bytes that are not UTF-8 stays the same name.
std::string AbsoluteFilePath(const std::string& given, const std::string& currentFolder);

// The text of --help, for the program started as `program`.
std::string UsageText(const std::string& program, const std::string& userDataFolder,
                      const std::string& installedDataFolder);

// The text of --version.
std::string VersionText(const std::string& program);

}  // namespace quendal
