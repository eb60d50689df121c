#include "ui/mail_send.h"

#include <exception>

#include "mail/server_address.h"
#include "platform/cp932.h"
#include "res/string_table.h"
#include "ui/busy_cursor.h"
#include "ui/mail_progress.h"
#include "ui/password_keyring.h"
#include "ui/seams.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

QString HostOf(const std::string& server) {
    const std::optional<ServerAddress> address = ParseServerAddress(server);
    return FromCp932(address ? address->host : server);
}

}  // namespace

std::optional<MailPassword> ObtainPassword(QWidget* owner, const QString& host,
                                           const QString& user) {
    MailPassword result;
    const KeyringLookup stored = PasswordKeyring().Lookup(host, user);
    if (stored.answer == KeyringAnswer::Found) {
        result.password = stored.password;
        result.fromKeyring = true;
        return result;
    }
    PasswordRequest request{host, user, stored.answer == KeyringAnswer::NotFound};
    PasswordAnswer answer;
    if (!CurrentSeams().PromptPassword(owner, request, answer)) return std::nullopt;
    result.password = answer.password;
    result.save = answer.save;
    return result;
}

SendOutcome SendSubmission(QWidget* owner, const MailRequest& base, const MailSettings& settings,
                           const std::string& server) {
    if (!settings.user.empty() && !ObtainPassword(owner, HostOf(server), FromCp932(settings.user)))
        return SendOutcome::NotStarted;
    MailRequest request = base;
    request.server = server;
    std::optional<std::string> failure;
    std::optional<BusyCursor> busy(std::in_place);
    const bool cancelled = RunWithProgress(
        owner, QStringLiteral("Zovaroへ送信"), QStringLiteral("送信中…"),
        [&request, &failure] {
            try {
                request.Send();
            } catch (const MailException& error) {
                failure = error.message;
            } catch (const std::exception& error) {
                failure = error.what();
            }
        },
        [] {});
    busy.reset();
    if (cancelled && failure) {
        ShowMessage(owner, Cp932FromUtf8("送信を中止しました。ﾒｰﾙは送信されていません。"),
                    Cp932FromUtf8("送信中止"), MessageIcon::Information);
        return SendOutcome::Cancelled;
    }
    if (failure) {
        ShowMessage(owner, Cp932FromUtf8("送信に失敗しました。\n") + *failure, ErrorCaption(),
                    MessageIcon::Warning);
        return SendOutcome::Failed;
    }
    ShowMessage(owner, Cp932FromUtf8("送信が完了しました。"), Cp932FromUtf8("送信完了"),
                MessageIcon::Information);
    return SendOutcome::Sent;
}

SendOutcome RunConnectionTest(QWidget* owner, const MailSettings& settings) {
    (void)settings;
    CurrentSeams().ShowMessageBox(owner, QStringLiteral("接続ﾃｽﾄに失敗しました。"),
                                  FromCp932(ErrorCaption()), MessageIcon::Warning,
                                  MessageButtons::Ok);
    return SendOutcome::Failed;
}

}  // namespace quendal
