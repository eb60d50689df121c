#include "mail/mail_delivery.h"

namespace quendal {

void OAuthSession::Run(const OAuthProvider& provider, const std::string& user,
                       std::chrono::milliseconds deadline, MailAsker& asker,
                       const std::function<void(const std::string&, const MailCancel*)>& attempt,
                       bool& kept) {
    const auto key = std::make_pair(HostOfUrl(provider.tokenUrl), user);
    OAuthGrant grant = grants_[key];
    std::string stored;
    if (grant.refreshToken.empty()) {
        if (store_ != nullptr) stored = store_->Find(key.first, key.second);
        grant.refreshToken = stored;
    } else {
        stored = grant.refreshToken;
    }
    bool signedIn = false;
    auto signIn = [&] {
        grant = asker.SignIn(provider, user);
        signedIn = true;
    };
    if (!grant.Fresh() && grant.refreshToken.empty()) signIn();
    std::optional<MailException> failure;
    for (;;) {
        try {
            asker.Exchange([&](const MailCancel* cancel) {
                WithAccessToken(
                    provider, grant, [&](const std::string& token) { attempt(token, cancel); },
                    deadline, cancel);
            });
            failure.reset();
        } catch (const MailException& error) {
            failure = error;
        }
        if (!failure || failure->kind() != MailFailure::GrantRefused || signedIn) break;
        // The provider no longer takes the refresh token: only the person can sign in again.
        if (store_ != nullptr) store_->Forget(key.first, key.second);
        stored.clear();
        grant = {};
        try {
            signIn();
        } catch (const MailException& error) {
            failure = error;
            break;
        }
    }
    if (failure && failure->kind() == MailFailure::GrantRefused) {
        grants_.erase(key);
        throw *failure;
    }
    grants_[key] = grant;
    if (store_ != nullptr && !grant.refreshToken.empty() && grant.refreshToken != stored) {
        kept = store_->Keep(key.first, key.second, grant.refreshToken);
    }
    if (failure) throw *failure;
}

namespace {

// Runs `exchange` on the route's account, signed in; false when the person gave no password.
bool RunSignedIn(const MailRoute& route, std::chrono::milliseconds deadline, MailAsker& asker,
                 OAuthSession& session, bool& kept,
                 const std::function<void(const MailAccount&, const MailCancel*)>& exchange) {
    if (route.provider) {
        session.Run(
            *route.provider, route.account.user, deadline, asker,
            [&](const std::string& token, const MailCancel* cancel) {
                MailAccount account = route.account;
                account.accessToken = token;
                exchange(account, cancel);
            },
            kept);
        return true;
    }
    MailAccount account = route.account;
    if (account.user.empty()) {
        asker.Exchange([&](const MailCancel* cancel) { exchange(account, cancel); });
        return true;
    }
    std::optional<std::string> password = asker.Password(account);
    if (!password) return false;
    account.password = std::move(*password);
    std::optional<MailException> failure;
    try {
        asker.Exchange([&](const MailCancel* cancel) { exchange(account, cancel); });
    } catch (const MailException& error) {
        failure = error;
    }
    kept = asker.PasswordUsed(account, failure);
    if (failure) throw *failure;
    return true;
}

}  // namespace

std::optional<MailReceipt> DeliverMail(const MailRoute& route, const MailRequest& mail,
                                       MailAsker& asker, OAuthSession& session, bool& kept) {
    MailReceipt receipt;
    const bool ran = RunSignedIn(route, mail.deadline, asker, session, kept,
                                 [&](const MailAccount& account, const MailCancel* cancel) {
                                     MailRequest attempt = mail;
                                     attempt.account = account;
                                     receipt = attempt.Send(cancel);
                                 });
    if (!ran) return std::nullopt;
    return receipt;
}

bool TestMailRoute(const MailRoute& route, std::chrono::milliseconds deadline, MailAsker& asker,
                   OAuthSession& session, bool& kept) {
    return RunSignedIn(route, deadline, asker, session, kept,
                       [deadline](const MailAccount& account, const MailCancel* cancel) {
                           TestMailConnection(account, deadline, cancel);
                       });
}

}  // namespace quendal
