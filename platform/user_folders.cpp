#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/exe_path.h"

namespace quendal {
namespace {

// A relative value counts as unset, as the XDG specification asks, and so does an empty one, whose
// first character is the terminator.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : "";
}

std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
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
        // ERANGE alone means the buffer was too small; it doubles from 4096, and the last try is
        // made at 65536.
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

bool MayKeepSettingsIn(const std::string& folder) { return access(folder.c_str(), W_OK) == 0; }

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder leaves the name relative: "" and "a" give "a", not "/a".
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace quendal
