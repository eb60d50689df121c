#include "ui/mail_send.h"

#include <exception>
#include <functional>
#include <map>
#include <mutex>

#include "platform/cp932.h"
#include "res/string_table.h"
#include "ui/busy_cursor.h"
#include "ui/desktop_prompts.h"
#include "ui/error_box.h"
#include "ui/mail_progress.h"
#include "ui/password_keyring.h"
#include "ui/sign_in_dlg.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

QString HostOf(const MailServerName& server) {
    const std::optional<ServerAddress>& address = server.address();
    return FromCp932(address ? address->host : server.text());
}

}  // namespace

std::optional<MailPassword> ObtainPassword(QWidget* owner, const QString& host, uint16_t port,
                                           const QString& user) {
    MailPassword result;
    // Kept by host alone before; such an entry moves to the port's on this use.
    const KeyringLookup stored =
        PasswordKeyring().LookupOrMove(MailPasswordServer(host, port), host, user);
    if (stored.answer == KeyringAnswer::Found) {
        result.password = stored.password;
        result.fromKeyring = true;
        return result;
    }
    PasswordRequest request{host, user, stored.answer == KeyringAnswer::NotFound};
    PasswordAnswer answer;
    if (!CurrentPrompts().PromptPassword(owner, request, answer)) return std::nullopt;
    result.password = answer.password;
    result.save = answer.save;
    return result;
}

namespace {

// Runs `work` behind the progress window with a cancel of its own; the failure, if any.
std::optional<MailException> RunMail(QWidget* owner, const QString& title, const QString& text,
                                     const std::function<void(const MailCancel&)>& work) {
    MailCancel cancel;
    std::optional<MailException> failure;
    std::optional<BusyCursor> busy(std::in_place);
    RunWithProgress(
        owner, title, text,
        [&] {
            try {
                work(cancel);
            } catch (const MailException& error) {
                failure = error;
            }
        },
        [&cancel] { cancel.Cancel(); });
    return failure;
}

// The account of the settings with its password, or the outcome that ends the command.
std::optional<MailAccount> AccountWithPassword(QWidget* owner, const MailSettings& settings,
                                               std::optional<MailPassword>& password) {
    try {
        MailAccount account = AccountFromSettings(settings);
        if (!account.user.empty()) {
            password = ObtainPassword(owner, HostOf(account.server), account.port(),
                                      FromCp932(account.user));
            if (!password) return std::nullopt;
            account.password = password->password.toStdString();
        }
        return account;
    } catch (const MailException& error) {
        ShowErrorBox(owner, {}, error);
        return std::nullopt;
    }
}

// Keeps a password that worked when the person asked for it; forgets a stored one the server
// refused. False when the keyring did not take a password it was given.
bool SettlePassword(const MailAccount& account, const std::optional<MailPassword>& password,
                    const std::optional<MailException>& failure) {
    if (!password) return true;
    const QString server = MailPasswordServer(HostOf(account.server), account.port());
    const QString user = FromCp932(account.user);
    if (failure && failure->kind() == MailFailure::SignInFailed && password->fromKeyring) {
        PasswordKeyring().Forget(server, user);
    } else if (!failure && password->save) {
        return PasswordKeyring().Store(server, user, password->password);
    }
    return true;
}

// The grants of this session, by token host and user: an access token lives in memory only,
// until it expires or the program ends.
std::map<std::pair<std::string, std::string>, OAuthGrant>& SessionGrants() {
    static std::map<std::pair<std::string, std::string>, OAuthGrant> grants;
    return grants;
}

// Runs `work` with an access token of the account's provider: the session's, else one from
// the refresh token in the keyring, else from a sign-in in the browser; once more through a
// new sign-in when the provider no longer takes the refresh token. A new refresh token goes
// to the keyring; `kept` is false when the keyring did not take it.
std::optional<MailException> RunWithOAuth(
    QWidget* owner, const MailAccount& base, const OAuthProvider& provider, const QString& title,
    const QString& text, const std::function<void(const MailAccount&, const MailCancel&)>& work,
    bool& kept) {
    const auto key = std::make_pair(HostOfUrl(provider.tokenUrl), base.user);
    const QString host = QString::fromStdString(key.first);
    const QString user = FromCp932(base.user);
    const PasswordKeyring keyring = PasswordKeyring::ForRefreshTokens();
    OAuthGrant grant = SessionGrants()[key];
    std::string stored;
    if (grant.refreshToken.empty()) {
        const KeyringLookup found = keyring.Lookup(host, user);
        if (found.answer == KeyringAnswer::Found) stored = found.password.toStdString();
        grant.refreshToken = stored;
    } else {
        stored = grant.refreshToken;
    }
    bool signedIn = false;
    std::optional<MailException> failure;
    auto signIn = [&]() -> bool {
        std::optional<OAuthGrant> fresh = SignInThroughBrowser(owner, provider, user, failure);
        if (!fresh) return false;
        grant = *fresh;
        signedIn = true;
        return true;
    };
    if (!grant.Fresh() && grant.refreshToken.empty() && !signIn()) return failure;
    for (;;) {
        failure = RunMail(owner, title, text, [&](const MailCancel& cancel) {
            WithAccessToken(
                provider, grant,
                [&](const std::string& token) {
                    MailAccount account = base;
                    account.accessToken = token;
                    work(account, cancel);
                },
                kDefaultMailDeadline, &cancel);
        });
        if (!failure || failure->kind() != MailFailure::GrantRefused || signedIn) break;
        // The provider no longer takes the refresh token: only the person can sign in again.
        keyring.Forget(host, user);
        stored.clear();
        grant = {};
        if (!signIn()) break;
    }
    if (failure && failure->kind() == MailFailure::GrantRefused) {
        SessionGrants().erase(key);
        return failure;
    }
    SessionGrants()[key] = grant;
    if (!grant.refreshToken.empty() && grant.refreshToken != stored) {
        kept = keyring.Store(host, user, QString::fromStdString(grant.refreshToken));
    }
    return failure;
}

struct ReportTexts {
    QString failed;     // the first line of a failure's box
    QString cancelled;  // the whole text after ｷｬﾝｾﾙ
    QString cancelledCaption;
    QString done;
    QString doneCaption;
};

SendOutcome Report(QWidget* owner, const std::optional<MailException>& failure,
                   const ReportTexts& texts, bool kept, const QString& notKept,
                   const QString& more = {}) {
    if (failure && failure->kind() == MailFailure::Cancelled) {
        CurrentPrompts().ShowMessageBox(owner, texts.cancelled, texts.cancelledCaption,
                                        MessageIcon::Information, MessageButtons::Ok);
        return SendOutcome::Cancelled;
    }
    if (failure) {
        ShowErrorBox(owner, texts.failed, *failure);
        return SendOutcome::Failed;
    }
    QString done = texts.done;
    if (!kept) done += QLatin1Char('\n') + notKept;
    if (!more.isEmpty()) done += '\n' + more;
    CurrentPrompts().ShowMessageBox(owner, done, texts.doneCaption, MessageIcon::Information,
                                    MessageButtons::Ok);
    return SendOutcome::Sent;
}

// host:port as the failures name a server.
QString Where(const MailAccount& account) {
    const std::optional<ServerAddress>& address = account.server.address();
    if (!address) return FromCp932(account.server.text());
    return FromCp932(address->host) + QLatin1Char(':') + QString::number(account.port());
}

const QString kPasswordNotKept = QStringLiteral("ﾊﾟｽﾜｰﾄﾞはｷｰﾘﾝｸﾞに保存できませんでした。");
const QString kTokenNotKept =
    QStringLiteral("ｻｲﾝｲﾝはｷｰﾘﾝｸﾞに保存できませんでした。次に起動したときはまたｻｲﾝｲﾝします。");

const ReportTexts kSendTexts = {QStringLiteral("送信に失敗しました。"),
                                QStringLiteral("送信を中止しました。ﾒｰﾙは送信されていません。"),
                                QStringLiteral("送信中止"), QStringLiteral("送信が完了しました。"),
                                QStringLiteral("送信完了")};

// The provider of the settings' OAuth sign-in, nothing for a password; a bad setting is told
// to the person and ends the command.
bool ProviderOf(QWidget* owner, const MailSettings& settings,
                std::optional<OAuthProvider>& provider) {
    try {
        provider = OAuthProviderFromSettings(settings);
        return true;
    } catch (const MailException& error) {
        ShowErrorBox(owner, {}, error);
        return false;
    }
}

// The account of OAuth settings (no password), or nothing after telling the person.
std::optional<MailAccount> OAuthAccount(QWidget* owner, const MailSettings& settings) {
    try {
        MailAccount account = AccountFromSettings(settings);
        if (account.security == MailSecurity::None) {
            throw MailException(MailFailure::BadSetting, account.server.text(), {}, kOAuthNeedsTls);
        }
        if (account.user.empty()) {
            throw MailException(MailFailure::SignInRequired, account.server.text());
        }
        return account;
    } catch (const MailException& error) {
        ShowErrorBox(owner, {}, error);
        return std::nullopt;
    }
}

// One mail job under the settings' sign-in: with an OAuth access token where they name a
// provider, else with the password, kept once the server took it.
struct SignedInRun {
    std::optional<MailAccount> account;  // nothing: the command ended before it started
    std::optional<MailException> failure;
    bool oauth = false;
    bool kept = true;  // false: the keyring did not take the password or refresh token
    QString notKept;
};

SignedInRun RunSignedIn(QWidget* owner, const MailSettings& settings, const QString& title,
                        const QString& text,
                        const std::function<void(const MailAccount&, const MailCancel&)>& work) {
    SignedInRun run;
    std::optional<OAuthProvider> provider;
    if (!ProviderOf(owner, settings, provider)) return run;
    if (provider) {
        run.account = OAuthAccount(owner, settings);
        if (!run.account) return run;
        run.oauth = true;
        run.notKept = kTokenNotKept;
        run.failure = RunWithOAuth(owner, *run.account, *provider, title, text, work, run.kept);
        return run;
    }
    std::optional<MailPassword> password;
    run.account = AccountWithPassword(owner, settings, password);
    if (!run.account) return run;
    run.notKept = kPasswordNotKept;
    const MailAccount& account = *run.account;
    run.failure = RunMail(owner, title, text,
                          [&account, &work](const MailCancel& cancel) { work(account, cancel); });
    run.kept = SettlePassword(account, password, run.failure);
    return run;
}

}  // namespace

void ForgetSessionSignIns() { SessionGrants().clear(); }

SendOutcome SendSubmission(QWidget* owner, const MailRequest& base, const MailSettings& settings,
                           const std::string& server, const KeepDelivery& keep) {
    MailSettings chosen = settings;
    chosen.server = server;
    MailReceipt receipt;
    const SignedInRun run =
        RunSignedIn(owner, chosen, QStringLiteral("Zovaroへ送信"), QStringLiteral("送信中…"),
                    [&base, &receipt](const MailAccount& account, const MailCancel& cancel) {
                        MailRequest attempt = base;
                        attempt.account = account;
                        receipt = attempt.Send(&cancel);
                    });
    if (!run.account) return SendOutcome::NotStarted;
    const QString unkept = !run.failure && keep ? keep(receipt) : QString();
    return Report(owner, run.failure, kSendTexts, run.kept, run.notKept, unkept);
}

SendOutcome RunConnectionTest(QWidget* owner, const MailSettings& settings) {
    const SignedInRun run =
        RunSignedIn(owner, settings, QStringLiteral("接続ﾃｽﾄ"), QStringLiteral("接続しています…"),
                    [](const MailAccount& account, const MailCancel& cancel) {
                        TestMailConnection(account, kDefaultMailDeadline, &cancel);
                    });
    if (!run.account) return SendOutcome::NotStarted;
    QString done = QStringLiteral("接続ﾃｽﾄに成功しました。\n「%1」に接続できました。");
    if (run.oauth) {
        done =
            QStringLiteral("接続ﾃｽﾄに成功しました。\n「%1」に接続し、OAuth 2.0でｻｲﾝｲﾝできました。");
    } else if (!run.account->user.empty()) {
        done = QStringLiteral("接続ﾃｽﾄに成功しました。\n「%1」に接続し、ｻｲﾝｲﾝできました。");
    }
    done = done.arg(Where(*run.account));
    return Report(
        owner, run.failure,
        {QStringLiteral("接続ﾃｽﾄに失敗しました。"), QStringLiteral("接続ﾃｽﾄを中止しました。"),
         QStringLiteral("接続ﾃｽﾄ"), done, QStringLiteral("接続ﾃｽﾄ")},
        run.kept, run.notKept);
}

}  // namespace quendal
