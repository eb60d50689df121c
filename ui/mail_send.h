// Send and the connection test as the windows run them: the password from the keyring or the
// person, or an OAuth 2.0 access token (refreshed with the keyring's refresh token, else signed
// in for in the browser), the work behind the progress window with ｷｬﾝｾﾙ, and one box that says
// how it went.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mail/mail_request.h"
#include "mail/mail_server_setting.h"

class QWidget;

namespace quendal {

struct MailPassword {
    QString password;
    bool fromKeyring = false;  // found there; forgotten again when the server refuses it
    bool save = false;         // the person asked to keep it, once it has worked
};

// The stored password for this server (host and port) and user, else the person's answer
// (offered to be kept only when the keyring answers). Nothing when the person cancelled.
std::optional<MailPassword> ObtainPassword(QWidget* owner, const QString& host, uint16_t port,
                                           const QString& user);

enum class SendOutcome { Sent, Cancelled, Failed, NotStarted };

// Called with what a delivery left; a line for the done box when it could not be kept.
using KeepDelivery = std::function<QString(const MailReceipt&)>;

// Delivers `request` through `settings` (their server replaced by `server`), hands what went to
// `keep` and tells the person the outcome.
SendOutcome SendSubmission(QWidget* owner, const MailRequest& request, const MailSettings& settings,
                           const std::string& server, const KeepDelivery& keep = {});

// Connects, signs in, NOOP, QUIT through `settings` and tells the person the outcome.
SendOutcome RunConnectionTest(QWidget* owner, const MailSettings& settings);

// Forgets the OAuth access tokens held in memory (changed settings, a test's new session); the
// refresh tokens in the keyring stay.
void ForgetSessionSignIns();

}  // namespace quendal
