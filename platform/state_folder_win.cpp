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

std::string MakeUserStateFolder() {
    const std::string folder = UserStateFolder();
    if (folder.empty() || !MakeFolders(folder)) return {};
    const std::wstring wide = WideOf(folder);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // Copies of the user's files go here: a folder planted by someone else, or a link to
    // elsewhere, is not used.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !OwnedByThisUser(wide))
        return {};
    return folder;
}

}  // namespace quendal
