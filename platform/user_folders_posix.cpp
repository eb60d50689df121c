#include "platform/user_folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/exe_path.h"
#include "platform/place_trust.h"
#include "platform/state_folder.h"

namespace quendal {
namespace {

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : "";
}

std::string XdgHome(const char* variable, const char* belowHome) {
    std::string xdg = AbsoluteEnv(variable);
    if (!xdg.empty()) return xdg;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : JoinPath(home, belowHome);
}

}  // namespace

std::string CurrentFolder() {
    std::string buffer(4096, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) return buffer.c_str();
        if (errno != ERANGE || buffer.size() >= 65536) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string UserDataHome() { return XdgHome("XDG_DATA_HOME", ".local/share"); }

std::string UserConfigHome() { return XdgHome("XDG_CONFIG_HOME", ".config"); }

std::string ProgramDataFolder(const std::string& executable) {
    return JoinPath(FolderOf(FolderOf(executable)), "share/quendal");
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool MayKeepSettingsIn(const std::string& folder) {
    struct stat st {};
    return TrustOfPlace(folder).verdict == PlaceTrust::Verdict::Trusted &&
           stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           st.st_uid != 0;
}

std::string MakePrivateFolder(const std::string& folder) {
    const std::string above = FolderOf(folder);
    if (!MakeFolders(above)) return above + ": " + std::strerror(errno);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "a symbolic link, not a folder";
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    if (st.st_uid != geteuid())
        return "owned by another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("mode ") + mode + ", open to others: " + std::strerror(errno);
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        closedir(dir);
    }
    return names;
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace quendal
