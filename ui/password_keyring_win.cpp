// Windows: the user's credential store (Credential Manager), through Windows' own API; it
// answers at once, so no time limit is needed. Entries are generic credentials kept on this
// machine only, never roaming with the profile.
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincred.h>

#include <QByteArray>
#include <string>

#include "ui/password_keyring.h"

namespace quendal {
namespace {

std::chrono::milliseconds& ConfiguredTimeout() {
    static std::chrono::milliseconds timeout = PasswordKeyring::kDefaultTimeout;
    return timeout;
}

// One entry per kind, server and user; a host name holds no space, so the pair stays
// unambiguous.
std::wstring TargetFor(const QString& service, const QString& server, const QString& user) {
    return (service + server + QLatin1Char(' ') + user).toStdWString();
}

}  // namespace

PasswordKeyring::PasswordKeyring(std::chrono::milliseconds timeout) : timeout_(timeout) {}

PasswordKeyring PasswordKeyring::ForRefreshTokens() {
    PasswordKeyring keyring;
    keyring.service_ = QStringLiteral("quendal oauth ");
    return keyring;
}

std::chrono::milliseconds PasswordKeyring::DefaultTimeout() { return ConfiguredTimeout(); }
void PasswordKeyring::SetDefaultTimeout(std::chrono::milliseconds timeout) {
    ConfiguredTimeout() = timeout;
}

KeyringLookup PasswordKeyring::Lookup(const QString& server, const QString& user) const {
    const std::wstring target = TargetFor(service_, server, user);
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        if (GetLastError() == ERROR_NOT_FOUND) return {KeyringAnswer::NotFound, {}};
        return {};
    }
    const QByteArray utf8(reinterpret_cast<const char*>(credential->CredentialBlob),
                          static_cast<qsizetype>(credential->CredentialBlobSize));
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return {KeyringAnswer::Found, QString::fromUtf8(utf8)};
}

bool PasswordKeyring::Store(const QString& server, const QString& user,
                            const QString& password) const {
    std::wstring target = TargetFor(service_, server, user);
    std::wstring userName = user.toStdWString();
    QByteArray utf8 = password.toUtf8();
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = userName.data();
    credential.CredentialBlobSize = static_cast<DWORD>(utf8.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(utf8.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const bool stored = CredWriteW(&credential, 0) != FALSE;
    SecureZeroMemory(utf8.data(), static_cast<SIZE_T>(utf8.size()));
    return stored;
}

bool PasswordKeyring::Forget(const QString& server, const QString& user) const {
    const std::wstring target = TargetFor(service_, server, user);
    return CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND;
}

}  // namespace quendal
