// Where the service's template form_au.def is looked for, and where a template the person
// picks is kept.
#pragma once

#include <string>
#include <vector>

namespace quendal {

// The places that decide the search; FromEnvironment() fills them for the running program.
struct TemplatePlaces {
    std::string currentFolder;     // the process's current folder
    std::string xdgDataHome;       // the user's data home (UserDataHome: $XDG_DATA_HOME or
                                   // ~/.local/share, %APPDATA%); used only when absolute
    std::string home;              // $HOME
    std::string executable;        // the running executable's full path
    std::string installedDataDir;  // <prefix>/share/quendal of the build

    static TemplatePlaces FromEnvironment();
};

// The user's data folder: $XDG_DATA_HOME/quendal, else ~/.local/share/quendal; empty when
// neither is known.
std::string UserDataFolder(const TemplatePlaces& places);

// Every path where form_au.def is looked for, in order, without repeats: the current folder,
// the user's data folder, the data folder beside the executable (ProgramDataFolder:
// <exe>/../share/quendal, on Windows the executable's own folder) and the build's installed data
// folder.
std::vector<std::string> TemplateCandidates(const TemplatePlaces& places);

// The first candidate that is a file we can open for reading, the one beside the executable
// only where TrustOfPlace trusts it (platform/place_trust.h); empty when there is none.
std::string FindTemplate(const TemplatePlaces& places = TemplatePlaces::FromEnvironment());

// Copies the file at `source` into the user's data folder as form_au.def (made when missing,
// written whole or not at all) and returns the new file's path. Throws FileError, and
// TemplateTooLarge (form/template_source.h) for a file over kHeldTemplateLimit, copying nothing.
std::string InstallUserTemplate(const std::string& source,
                                const TemplatePlaces& places = TemplatePlaces::FromEnvironment());

}  // namespace quendal
