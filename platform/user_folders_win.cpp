#include "platform/user_folders.h"

#include <windows.h>

#include <aclapi.h>
#include <shlobj.h>

#include <vector>

#include "platform/exe_path.h"
#include "platform/windows_text.h"

namespace quendal {
namespace {

// The roaming application-data folder, where a Windows program keeps what follows the user.
std::string RoamingAppData() {
    PWSTR path = nullptr;
    std::string out;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path) == S_OK)
        out = Utf8Of(path);
    CoTaskMemFree(path);
    return out;
}

}  // namespace

std::string CurrentFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return {};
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
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring wide = WideOf(folder);
    if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool ours = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            ours = EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, owner);
        }
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return ours;
}

bool IsAbsolutePath(std::string_view path) {
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
    return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
           (path[1] == '\\' || path[1] == '/');
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + "\\" + name;
}

}  // namespace quendal
