#include "form/template_search.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "form/form_template.h"
#include "form/template_source.h"
#include "platform/atomic_file.h"
#include "platform/descriptor.h"
#include "platform/exe_path.h"
#include "platform/file_error.h"
#include "platform/place_trust.h"
#include "platform/user_folders.h"

#ifndef QUENDAL_INSTALLED_DATA_DIR
#define QUENDAL_INSTALLED_DATA_DIR ""
#endif

namespace quendal {
namespace {

// An unset variable reads as empty; building a std::string from getenv's null would be undefined.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Join(const std::string& folder, const std::string& name) {
    return JoinPath(folder, name);
}

// Tries a real open and closes it at once, so a file that exists but can't be read doesn't count.
// Exceptions other than FileError pass through.
bool OpensAsFile(const std::string& path) {
    try {
        CloseDescriptor(OpenRegularFile(path));
        return true;
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace

TemplatePlaces TemplatePlaces::FromEnvironment() {
    TemplatePlaces places;
    places.currentFolder = CurrentFolder();
    places.xdgDataHome = UserDataHome();
    places.home = Env("HOME");
    places.executable = ExecutablePath();
    places.installedDataDir = QUENDAL_INSTALLED_DATA_DIR;
    return places;
}

std::string UserDataFolder(const TemplatePlaces& places) {
    // A relative XDG_DATA_HOME is to be ignored, as the base-directory rules say.
    if (IsAbsolutePath(places.xdgDataHome)) return Join(places.xdgDataHome, "quendal");
    if (!places.home.empty()) return Join(places.home, ".local/share/quendal");
    return {};
}

std::vector<std::string> TemplateCandidates(const TemplatePlaces& places) {
    std::vector<std::string> folders;
    // Without a known current folder the bare name still finds it there.
    folders.push_back(places.currentFolder);
    folders.push_back(UserDataFolder(places));
    if (!places.executable.empty()) folders.push_back(ProgramDataFolder(places.executable));
    folders.push_back(places.installedDataDir);

    std::vector<std::string> paths;
    for (size_t i = 0; i < folders.size(); ++i) {
        // Only slot 0, the current folder, may be empty; any other empty folder would yield the
        // bare name and search the current folder again.
        if (folders[i].empty() && i != 0) continue;
        std::string path =
            folders[i].empty() ? kTemplateFileName : Join(folders[i], kTemplateFileName);
        // Compares spellings, not files; the earlier path keeps its rank.
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
    return paths;
}

std::string FindTemplate(const TemplatePlaces& places) {
    const std::string beside = places.executable.empty()
                                   ? std::string()
                                   : Join(ProgramDataFolder(places.executable), kTemplateFileName);
    for (const std::string& path : TemplateCandidates(places)) {
        if (path != beside) {
            if (OpensAsFile(path)) return path;
            continue;
        }
        // Above a copy of the program in a shared folder, anyone may have put one.
        const PlaceTrust trust = TrustedPlaceOrSay(path);
        if (trust.verdict == PlaceTrust::Verdict::Trusted && OpensAsFile(trust.path))
            return trust.path;
    }
    return {};
}

std::string InstallUserTemplate(const std::string& source, const TemplatePlaces& places) {
    const std::string folder = UserDataFolder(places);
    if (folder.empty())
        throw FileError(FileError::Action::Write, kTemplateFileName, "no home folder is known");
    // The extra byte tells a file of exactly kHeldTemplateLimit bytes, which is accepted, from a
    // longer one.
    const std::string bytes = ReadWholeFile(source, kHeldTemplateLimit + 1);
    if (bytes.size() > kHeldTemplateLimit) throw TemplateTooLarge(source, kHeldTemplateLimit);
    bool hasLine = false;
    ForEachTemplateLine(bytes, [&](std::string_view) {
        hasLine = true;
        return false;
    });
    // Kept, an empty file would stand in the way of a real one found later in the search.
    if (!hasLine)
        throw FileError(FileError::Action::Read, source,
                        "holds no template line (only comments, or nothing)");
    // Comes after the checks on the source, so a refused template leaves no new folder behind.
    if (!MakeFolders(folder))
        throw FileError(FileError::Action::Write, folder, std::strerror(errno));
    const std::string target = Join(folder, kTemplateFileName);
    SaveFile(target, bytes);
    return target;
}

}  // namespace quendal
