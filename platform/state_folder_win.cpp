#include "platform/state_folder.h"

#include <windows.h>

#include <shlobj.h>

#include "platform/exe_path.h"
#include "platform/user_folders.h"
#include "platform/windows_text.h"
#include "platform/windows_user.h"

namespace quendal {
namespace {

std::string KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string out;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) out = Utf8Of(path);
    CoTaskMemFree(path);
    return out;
}

}  // namespace

std::string HomeFolder() { return KnownFolder(FOLDERID_Profile); }

// The local (not roaming) application data: copies of files and autosaves belong to this
// machine.
std::string UserStateFolder() {
    const std::string local = KnownFolder(FOLDERID_LocalAppData);
    return local.empty() ? std::string() : JoinPath(local, "quendal");
}

}  // namespace quendal
