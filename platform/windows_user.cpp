#include "platform/windows_user.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace quendal {
namespace {

bool IsThisUser(PSID sid) {
    bool ours = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            ours = EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, sid);
        CloseHandle(token);
    }
    return ours;
}

bool IsSystemOwner(PSID sid) {
    if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid))
        return true;
    // The installer service, which owns what Windows itself installs.
    PSID installer = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                                &installer))
        return false;
    const bool same = EqualSid(sid, installer);
    LocalFree(installer);
    return same;
}

}  // namespace

FileOwner OwnerOf(const std::wstring& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = path;
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return FileOwner::Unknown;
    FileOwner found = FileOwner::Other;
    if (owner == nullptr)
        found = FileOwner::Unknown;
    else if (IsThisUser(owner))
        found = FileOwner::ThisUser;
    else if (IsSystemOwner(owner))
        found = FileOwner::System;
    LocalFree(descriptor);
    return found;
}

}  // namespace quendal
