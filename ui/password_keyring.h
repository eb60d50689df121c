// Mail passwords (and OAuth refresh tokens) in the desktop's keyring (QtKeychain), found by
// server and user. A call the keyring has not answered within its time limit reads as
// unavailable, unless the keyring is alive and so has its own prompt up (to create or unlock
// a keyring): then the person is waited for, with a window whose ｷｬﾝｾﾙ gives up.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>

namespace quendal {

enum class KeyringAnswer {
    Found,        // a password is stored for this server and user
    NotFound,     // the keyring answered and holds none: storing one may be offered
    Unavailable,  // no keyring, a locked one, an error, or no answer in time
};

struct KeyringLookup {
    KeyringAnswer answer = KeyringAnswer::Unavailable;
    QString password;  // when Found
};

class PasswordKeyring {
  public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

    explicit PasswordKeyring(std::chrono::milliseconds timeout = DefaultTimeout());
    // The OAuth 2.0 refresh tokens, by the provider's token host and the user, apart from the
    // passwords.
    static PasswordKeyring ForRefreshTokens();

    // `server` names the entry (a mail password's is MailPasswordServer), `user` the sign-in
    // name.
    KeyringLookup Lookup(const QString& server, const QString& user) const;
    // As Lookup; an entry found only under `formerServer`, the name an older quendal kept it
    // under, is moved to `server` (left where it was when the keyring does not take it).
    KeyringLookup LookupOrMove(const QString& server, const QString& formerServer,
                               const QString& user) const;
    // True when the keyring took the password in time.
    bool Store(const QString& server, const QString& user, const QString& password) const;
    // True when no password is stored for them any more.
    bool Forget(const QString& server, const QString& user) const;

    // The limit that keyrings made without one get; a test sets a short one.
    static std::chrono::milliseconds DefaultTimeout();
    static void SetDefaultTimeout(std::chrono::milliseconds timeout);

  private:
    std::chrono::milliseconds timeout_;
    QString service_ = QStringLiteral("quendal mail ");
};

// The entry name of a mail password: "host:port", an IPv6 address in brackets, so that two
// servers on one host keep a password each.
QString MailPasswordServer(const QString& host, uint16_t port);

}  // namespace quendal
