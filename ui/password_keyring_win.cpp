// Windows: the user's credential store, through the platform layer; it answers at once, so the
// time limit is kept only for the interface's sake.
#include <algorithm>
#include <string>

#include "platform/credential_store_win.h"
#include "ui/password_keyring.h"

namespace quendal {
namespace {

// The static is built at the first call, so the limit already has its default when another file's
// static initialiser asks for it.
std::chrono::milliseconds& ConfiguredTimeout() {
    static std::chrono::milliseconds timeout = PasswordKeyring::kDefaultTimeout;
    return timeout;
}

}  // namespace

PasswordKeyring::PasswordKeyring(std::chrono::milliseconds timeout) : timeout_(timeout) {}

PasswordKeyring PasswordKeyring::ForRefreshTokens() {
    PasswordKeyring keyring;
    // The service name is part of the key in each call below, so a token and a password for the
    // same host and user stay separate entries.
    keyring.service_ = QStringLiteral("quendal oauth ");
    return keyring;
}

std::chrono::milliseconds PasswordKeyring::DefaultTimeout() { return ConfiguredTimeout(); }
void PasswordKeyring::SetDefaultTimeout(std::chrono::milliseconds timeout) {
    ConfiguredTimeout() = timeout;
}

KeyringLookup PasswordKeyring::Lookup(const QString& server, const QString& user) const {
    SecretLookup found =
        FindSecret(service_.toStdString(), server.toStdString(), user.toStdString());
    switch (found.answer) {
        case SecretAnswer::Found: {
            KeyringLookup lookup{KeyringAnswer::Found, QString::fromStdString(found.secret)};
            // Must follow the QString's construction, since this turns every byte of the secret
            // into NUL.
            std::fill(found.secret.begin(), found.secret.end(), '\0');
            return lookup;
        }
        case SecretAnswer::NotFound:
            return {KeyringAnswer::NotFound, {}};
        case SecretAnswer::Failed:
            // Leads to the default KeyringLookup, whose answer is Unavailable. Answering NotFound
            // here would let a caller offer to store a password when the store has merely failed.
            break;
    }
    return {};
}

bool PasswordKeyring::Store(const QString& server, const QString& user,
                            const QString& password) const {
    // A named copy, so that its bytes can be overwritten once KeepSecret has returned.
    std::string secret = password.toStdString();
    const bool kept =
        KeepSecret(service_.toStdString(), server.toStdString(), user.toStdString(), secret);
    std::fill(secret.begin(), secret.end(), '\0');
    return kept;
}

bool PasswordKeyring::Forget(const QString& server, const QString& user) const {
    return DropSecret(service_.toStdString(), server.toStdString(), user.toStdString());
}

}  // namespace quendal
