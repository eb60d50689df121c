// How a mail call fails: the kind, the exception that carries it, and the words for a person.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mail/mail_account.h"
#include "smtp_module/smtp_module_abi.h"

namespace quendal {

enum class MailFailure : int {
    // a line break or other forbidden byte in an address or the subject
    BadRequest = kQuendalSmtpBadRequest,
    // the server setting cannot be parsed, or security is unknown
    BadSetting = kQuendalSmtpBadSetting,
    ModuleMissing = kQuendalSmtpModuleMissing,  // the SMTP module cannot be loaded
    ServerName = kQuendalSmtpServerName,        // the host name is not known
    Connect = kQuendalSmtpConnect,              // nobody answers at that address and port
    Timeout = kQuendalSmtpTimeout,              // the deadline passed (or the connect time-out)
    Cancelled = kQuendalSmtpCancelled,          // MailCancel::Cancel()
    // TLS was spoken to a port that expects plain SMTP or STARTTLS
    TlsOnPlainPort = kQuendalSmtpTlsOnPlainPort,
    // plain SMTP or STARTTLS was spoken to a port that expects TLS
    PlainOnTlsPort = kQuendalSmtpPlainOnTlsPort,
    // STARTTLS asked for, the server does not offer it; nothing was sent
    StartTlsNotOffered = kQuendalSmtpStartTlsNotOffered,
    CertificateUntrusted = kQuendalSmtpCertificateUntrusted,  // not trusted
    // the certificate is for another host; detail() names its hosts
    CertificateHost = kQuendalSmtpCertificateHost,
    CaFile = kQuendalSmtpCaFile,                  // MailAccount::caFile cannot be read
    SignInFailed = kQuendalSmtpSignInFailed,      // the server refused the user name or password
    SignInRequired = kQuendalSmtpSignInRequired,  // the server asks for sign-in, no user is set
    // a user is set, the server offers no password sign-in
    SignInUnavailable = kQuendalSmtpSignInUnavailable,
    Refused = kQuendalSmtpRefused,  // the server refused a step; reply() is its last line
    // closed, reset or garbled before the mail was accepted
    ConnectionLost = kQuendalSmtpConnectionLost,
    // a plain route, and the server wants STARTTLS first
    TlsRequired = kQuendalSmtpTlsRequired,
    // the server refused the access token (expired, revoked, another account's, scope)
    TokenRefused = kQuendalSmtpTokenRefused,
    // an access token is set, the server offers no OAuth sign-in
    OAuthUnavailable = kQuendalSmtpOAuthUnavailable,
    // The sign-in with OAuth 2.0 (mail/oauth.h); server() names the provider's host.
    SignInTimedOut = kQuendalSmtpSignInTimedOut,  // the browser's sign-in did not come back
    // the person (or the provider's policy) did not grant the access
    ConsentMissing = kQuendalSmtpConsentMissing,
    ScopeRefused = kQuendalSmtpScopeRefused,  // the provider does not know or grant the scope
    // the provider does not know the client id, or its secret is wrong
    ClientRefused = kQuendalSmtpClientRefused,
    // the provider no longer takes the refresh token (or the code)
    GrantRefused = kQuendalSmtpGrantRefused,
    ProviderFailed = kQuendalSmtpProviderFailed,  // an error, or an answer that cannot be read
    // the token address cannot be reached over HTTPS
    ProviderUnreachable = kQuendalSmtpProviderUnreachable,
    StateMismatch = kQuendalSmtpStateMismatch,  // the browser came back with another state
};

// The protection and port a delivery or connection test used, so that the advice fits what
// the person chose.
struct MailAttempt {
    MailSecurity security = MailSecurity::None;
    uint16_t port = 0;
};

// The detail of the BadSetting that an access token on a plain route gets.
extern const char* const kOAuthNeedsTls;
// ... and an OAuth sign-in without its client id, addresses or scope.
extern const char* const kOAuthIncomplete;

class MailException : public std::runtime_error {
  public:
    MailException(MailFailure kind, std::string server, std::string reply = {},
                  std::string detail = {}, std::optional<MailAttempt> attempt = {});

    MailFailure kind() const { return kind_; }
    const std::string& server() const { return server_; }  // "host:port", or as set
    const std::string& reply() const { return reply_; }    // cleaned UTF-8; may be empty
    const std::string& detail() const { return detail_; }  // cleaned UTF-8; may be empty
    // Nothing when the failure came before a route was chosen (a setting, a bad address).
    const std::optional<MailAttempt>& attempt() const { return attempt_; }

  private:
    MailFailure kind_;
    std::string server_;
    std::string reply_;
    std::string detail_;
    std::optional<MailAttempt> attempt_;
};

// What went wrong and what to change, in Japanese (UTF-8), naming the server. A change of
// protection or port is advised only where the attempt's own ones make it the likely fix.
std::string MailFailureText(const MailException& failure);

// Server text made safe to show: valid UTF-8 kept, every control character and every byte
// that does not decode becomes U+FFFD; at most `limit` bytes of input are looked at.
std::string CleanServerText(std::string_view bytes, size_t limit = 512);

}  // namespace quendal
