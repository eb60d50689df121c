// The one road of a send and a connection test, for the window and zrgtool alike: the route
// the settings resolved to, signed in with the password or an OAuth 2.0 access token, the
// exchange, and what the sign-in leaves to keep. The front ends differ only in how they ask.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "mail/mail_request.h"
#include "mail/mail_server_setting.h"
#include "mail/oauth.h"

namespace quendal {

// How a front end asks for what a send needs: the window with its prompts, sign-in window and
// progress window, zrgtool on the terminal.
class MailAsker {
  public:
    virtual ~MailAsker() = default;
    // The password of the account's user; nothing when the person gave none (the send ends
    // there, and nothing more is said).
    virtual std::optional<std::string> Password(const MailAccount& account) = 0;
    // How the exchange with that password ended (nothing: it worked). False when a password
    // the person asked to keep was not taken.
    virtual bool PasswordUsed(const MailAccount& account,
                              const std::optional<MailException>& failure) = 0;
    // The person's sign-in in the browser. Throws MailException (Cancelled after a cancel).
    virtual OAuthGrant SignIn(const OAuthProvider& provider, const std::string& user) = 0;
    // Runs the exchange to its end, with the cancel the person can press (or none).
    virtual void Exchange(const std::function<void(const MailCancel* cancel)>& work) = 0;
};

// Where refresh tokens are kept between runs, by the provider's token host and the user.
class TokenStore {
  public:
    virtual ~TokenStore() = default;
    virtual std::string Find(const std::string& host, const std::string& user) = 0;  // "": none
    // False when the store did not take it.
    virtual bool Keep(const std::string& host, const std::string& user,
                      const std::string& token) = 0;
    virtual void Forget(const std::string& host, const std::string& user) = 0;
};

// The access tokens of a session, in memory only, and the refresh tokens in its store (none:
// each run signs in afresh).
class OAuthSession {
  public:
    explicit OAuthSession(TokenStore* store = nullptr) : store_(store) {}

    // Runs `attempt` inside the asker's exchange with an access token for `user`: this
    // session's, else one refreshed with the kept refresh token, else from the person's
    // sign-in. A token about to expire is refreshed first, and one the server refuses is
    // refreshed and tried once more; a refresh token the provider no longer takes is forgotten
    // and the person signs in once more. A new refresh token is kept; `kept` is false when the
    // store did not take it. Throws MailException.
    void Run(const OAuthProvider& provider, const std::string& user,
             std::chrono::milliseconds deadline, MailAsker& asker,
             const std::function<void(const std::string& token, const MailCancel*)>& attempt,
             bool& kept);

    // Forgets the access tokens (the settings changed); the store keeps its refresh tokens.
    void Forget() { grants_.clear(); }

  private:
    TokenStore* store_;
    std::map<std::pair<std::string, std::string>, OAuthGrant> grants_;
};

// Delivers `mail` through the route, signed in as it says (the mail's own account is not
// used). Nothing when the person gave no password; throws MailException. `kept` as in
// OAuthSession::Run, or false when the password the person asked to keep was not taken.
std::optional<MailReceipt> DeliverMail(const MailRoute& route, const MailRequest& mail,
                                       MailAsker& asker, OAuthSession& session, bool& kept);

// The connection test through the route; false when the person gave no password.
bool TestMailRoute(const MailRoute& route, std::chrono::milliseconds deadline, MailAsker& asker,
                   OAuthSession& session, bool& kept);

}  // namespace quendal
