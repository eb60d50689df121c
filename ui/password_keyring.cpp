#include "ui/password_keyring.h"

#include "mail/server_address.h"

namespace quendal {
namespace {

std::chrono::milliseconds& ConfiguredTimeout() {
    static std::chrono::milliseconds timeout = PasswordKeyring::kDefaultTimeout;
    return timeout;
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

KeyringLookup PasswordKeyring::LookupOrMove(const QString& server, const QString& formerServer,
                                            const QString& user) const {
    const KeyringLookup found = Lookup(server, user);
    if (found.answer != KeyringAnswer::NotFound || formerServer == server) return found;
    const KeyringLookup former = Lookup(formerServer, user);
    if (former.answer != KeyringAnswer::Found) return found;
    if (Store(server, user, former.password)) Forget(formerServer, user);
    return former;
}

QString MailPasswordServer(const QString& host, uint16_t port) {
    return QString::fromStdString(ServerWithPort(ServerAddress{host.toStdString(), port}, port));
}

}  // namespace quendal
