#include "platform/user_folders.h"

#include <windows.h>

#include <shlobj.h>

#include <vector>

#include "platform/exe_path.h"
#include "platform/place_trust.h"
#include "platform/windows_text.h"
#include "platform/windows_user.h"

namespace quendal {
namespace {

// The roaming application-data folder, where a Windows program keeps what follows the user.
std::string RoamingAppData() {
    PWSTR path = nullptr;
    std::string out;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path) == S_OK)
        out = Utf8Of(path);
    // The caller has to free this memory even when the lookup failed; a null pointer is accepted.
    CoTaskMemFree(path);
    return out;
}

}  // namespace

std::string CurrentFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return {};
        // When the text fits, n leaves out the terminator and is below the size; when it does not,
        // n is the size needed with it. The loop tries again because another thread may change the
        // folder between calls.
        if (n < buffer.size()) return Utf8Of(std::wstring_view(buffer.data(), n));
        buffer.resize(n + 1);
    }
}

std::string UserDataHome() { return RoamingAppData(); }

std::string UserConfigHome() { return RoamingAppData(); }

std::string ProgramDataFolder(const std::string& executable) { return FolderOf(executable); }

bool Exists(const std::string& path) {
    return GetFileAttributesW(WideOf(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MayKeepSettingsIn(const std::string& folder) {
    const std::wstring wide = WideOf(folder);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           OwnedByThisUser(wide) && TrustOfPlace(folder).verdict == PlaceTrust::Verdict::Trusted;
}

std::string MakePrivateFolder(const std::string& folder) {
    if (!MakeFolders(folder)) return ReasonOfErrno(errno);
    const std::wstring wide = WideOf(folder);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return "cannot be looked at";
    // A junction or a link would put what is ours wherever its maker chose.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a link (reparse point), not a folder";
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "not a folder";
    if (!OwnedByThisUser(wide)) return "owned by another user";
    return {};
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    // An empty folder makes the pattern "*", which lists the current folder.
    HANDLE search = FindFirstFileW(WideOf(JoinPath(folder, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(Utf8Of(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool IsAbsolutePath(std::string_view path) {
    // "C:\x" passes here, but "C:x" and "\x" do not pass either test, as they hang on the current
    // folder or drive.
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
    return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
           (path[1] == '\\' || path[1] == '/');
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + "\\" + name;
}

}  // namespace quendal
