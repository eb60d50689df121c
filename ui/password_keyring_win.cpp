// Windows: the user's credential store, through the platform layer; it answers at once, so the
// time limit is kept only for the interface's sake.
#include <algorithm>
#include <string>

#include "platform/credential_store_win.h"
#include "ui/password_keyring.h"

namespace quendal {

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
