/*
 * Compares the owner recorded for a file or folder with the user in the process token; a system
 * call that fails makes the answer false.
 */
#include "platform/windows_user.h"

#include <aclapi.h>

#include <vector>

namespace quendal {

bool OwnedByThisUser(const std::wstring& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = path;
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool ours = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        // This call is expected to fail; it is made for the buffer size it reports.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            ours = EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, owner);
        CloseHandle(token);
    }
    // owner points into descriptor, so the memory is freed only after the comparison.
    LocalFree(descriptor);
    return ours;
}

}  // namespace quendal
