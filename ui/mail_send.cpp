#include "ui/mail_send.h"

#include <functional>
#include <utility>

#include "mail/mail_delivery.h"
#include "platform/cp932.h"
#include "ui/busy_cursor.h"
#include "ui/desktop_prompts.h"
#include "ui/error_box.h"
#include "ui/mail_progress.h"
#include "ui/password_keyring.h"
#include "ui/sign_in_dialog.h"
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

// The window's way of asking: the keyring and the password prompt, the sign-in window, the
// progress window with its ｷｬﾝｾﾙ.
class WindowAsker : public MailAsker {
  public:
    WindowAsker(QWidget* owner, QString title, QString text)
        : owner_(owner), title_(std::move(title)), text_(std::move(text)) {}

    std::optional<std::string> Password(const MailAccount& account) override {
        password_ =
            ObtainPassword(owner_, HostOf(account.server), account.port(), FromCp932(account.user));
        if (!password_) return std::nullopt;
        return password_->password.toStdString();
    }

    // Keeps a password that worked when the person asked for it; forgets a stored one the
    // server refused.
    bool PasswordUsed(const MailAccount& account,
                      const std::optional<MailException>& failure) override {
        if (!password_) return true;
        const QString server = MailPasswordServer(HostOf(account.server), account.port());
        const QString user = FromCp932(account.user);
        if (failure && failure->kind() == MailFailure::SignInFailed && password_->fromKeyring) {
            PasswordKeyring().Forget(server, user);
        } else if (!failure && password_->save) {
            return PasswordKeyring().Store(server, user, password_->password);
        }
        return true;
    }

    OAuthGrant SignIn(const OAuthProvider& provider, const std::string& user) override {
        std::optional<MailException> failure;
        std::optional<OAuthGrant> grant =
            SignInThroughBrowser(owner_, provider, FromCp932(user), failure);
        if (grant) return *grant;
        throw failure ? *failure
                      : MailException(MailFailure::Cancelled, HostOfUrl(provider.authorizationUrl));
    }

    void Exchange(const std::function<void(const MailCancel*)>& work) override {
        std::optional<MailException> failure =
            RunMail(owner_, title_, text_, [&work](const MailCancel& cancel) { work(&cancel); });
        if (failure) throw *failure;
    }

  private:
    QWidget* owner_;
    QString title_;
    QString text_;
    std::optional<MailPassword> password_;
};

// The refresh tokens in the keyring (Credential Manager on Windows), apart from the passwords.
class KeyringTokenStore : public TokenStore {
  public:
    std::string Find(const std::string& host, const std::string& user) override {
        const KeyringLookup found = keyring_.Lookup(QString::fromStdString(host), FromCp932(user));
        return found.answer == KeyringAnswer::Found ? found.password.toStdString() : std::string();
    }
    bool Keep(const std::string& host, const std::string& user, const std::string& token) override {
        return keyring_.Store(QString::fromStdString(host), FromCp932(user),
                              QString::fromStdString(token));
    }
    void Forget(const std::string& host, const std::string& user) override {
        keyring_.Forget(QString::fromStdString(host), FromCp932(user));
    }

  private:
    const PasswordKeyring keyring_ = PasswordKeyring::ForRefreshTokens();
};

// The program's session: an access token lives in memory only, until it expires, the
// settings change or the program ends.
OAuthSession& WindowSession() {
    static KeyringTokenStore store;
    static OAuthSession session(&store);
    return session;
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

QString NotKeptText(const MailRoute& route) {
    return route.provider
               ? QStringLiteral(
                     "ｻｲﾝｲﾝはｷｰﾘﾝｸﾞに保存できませんでした。次に起動したときはまたｻｲﾝｲﾝします。")
               : QStringLiteral("ﾊﾟｽﾜｰﾄﾞはｷｰﾘﾝｸﾞに保存できませんでした。");
}

const ReportTexts kSendTexts = {QStringLiteral("送信に失敗しました。"),
                                QStringLiteral("送信を中止しました。ﾒｰﾙは送信されていません。"),
                                QStringLiteral("送信中止"), QStringLiteral("送信が完了しました。"),
                                QStringLiteral("送信完了")};

// The route of the settings, or nothing after telling the person what is wrong in them.
std::optional<MailRoute> RouteOf(QWidget* owner, const MailSettings& settings) {
    try {
        return ResolveMailSettings(settings);
    } catch (const MailException& error) {
        ShowErrorBox(owner, {}, error);
        return std::nullopt;
    }
}

}  // namespace

void ForgetSessionSignIns() { WindowSession().Forget(); }

SendOutcome SendSubmission(QWidget* owner, const MailRequest& mail, const MailSettings& settings,
                           const std::string& server, const KeepDelivery& keep) {
    MailSettings chosen = settings;
    chosen.server = server;
    const std::optional<MailRoute> route = RouteOf(owner, chosen);
    if (!route) return SendOutcome::NotStarted;
    WindowAsker asker(owner, QStringLiteral("Zovaroへ送信"), QStringLiteral("送信中…"));
    bool kept = true;
    std::optional<MailReceipt> receipt;
    std::optional<MailException> failure;
    try {
        receipt = DeliverMail(*route, mail, asker, WindowSession(), kept);
        if (!receipt) return SendOutcome::NotStarted;
    } catch (const MailException& error) {
        failure = error;
    }
    const QString unkept = !failure && keep ? keep(*receipt) : QString();
    return Report(owner, failure, kSendTexts, kept, NotKeptText(*route), unkept);
}

SendOutcome RunConnectionTest(QWidget* owner, const MailSettings& settings) {
    const std::optional<MailRoute> route = RouteOf(owner, settings);
    if (!route) return SendOutcome::NotStarted;
    WindowAsker asker(owner, QStringLiteral("接続ﾃｽﾄ"), QStringLiteral("接続しています…"));
    bool kept = true;
    std::optional<MailException> failure;
    try {
        if (!TestMailRoute(*route, kDefaultMailDeadline, asker, WindowSession(), kept)) {
            return SendOutcome::NotStarted;
        }
    } catch (const MailException& error) {
        failure = error;
    }
    QString done = QStringLiteral("接続ﾃｽﾄに成功しました。\n「%1」に接続できました。");
    if (route->provider) {
        done =
            QStringLiteral("接続ﾃｽﾄに成功しました。\n「%1」に接続し、OAuth 2.0でｻｲﾝｲﾝできました。");
    } else if (!route->account.user.empty()) {
        done = QStringLiteral("接続ﾃｽﾄに成功しました。\n「%1」に接続し、ｻｲﾝｲﾝできました。");
    }
    done = done.arg(Where(route->account));
    return Report(
        owner, failure,
        {QStringLiteral("接続ﾃｽﾄに失敗しました。"), QStringLiteral("接続ﾃｽﾄを中止しました。"),
         QStringLiteral("接続ﾃｽﾄ"), done, QStringLiteral("接続ﾃｽﾄ")},
        kept, NotKeptText(*route));
}

}  // namespace quendal
