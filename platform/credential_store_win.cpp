#include "platform/credential_store_win.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <wincred.h>

#include <cstddef>

#include "platform/windows_text.h"

namespace quendal {
namespace {

// Windows refuses a longer secret, Wine takes it; refused here alike, so the caller hears the
// same under both. (mingw-w64's header still gives the old 512.)
constexpr std::size_t kLongestSecret = 5 * 512;

std::wstring TargetFor(const std::string& service, const std::string& server,
                       const std::string& user) {
    return WideOf(service + server + ' ' + user);
}

}  // namespace

SecretLookup FindSecret(const std::string& service, const std::string& server,
                        const std::string& user) {
    const std::wstring target = TargetFor(service, server, user);
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        if (GetLastError() == ERROR_NOT_FOUND) return {SecretAnswer::NotFound, {}};
        return {};
    }
    SecretLookup found{SecretAnswer::Found, {}};
    if (credential->CredentialBlobSize > 0) {
        found.secret.assign(reinterpret_cast<const char*>(credential->CredentialBlob),
                            credential->CredentialBlobSize);
        SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    }
    CredFree(credential);
    return found;
}

bool KeepSecret(const std::string& service, const std::string& server, const std::string& user,
                const std::string& secret) {
    if (secret.size() > kLongestSecret) return false;
    std::wstring target = TargetFor(service, server, user);
    std::wstring userName = WideOf(user);
    // The API takes a non-const blob; a copy of ours, wiped after.
    std::string blob = secret;
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = userName.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = blob.empty() ? nullptr : reinterpret_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const bool kept = CredWriteW(&credential, 0) != FALSE;
    SecureZeroMemory(blob.data(), blob.size());
    return kept;
}

bool DropSecret(const std::string& service, const std::string& server, const std::string& user) {
    const std::wstring target = TargetFor(service, server, user);
    return CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND;
}

}  // namespace quendal
