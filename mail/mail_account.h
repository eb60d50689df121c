// Where and how to talk to the mail server: the route's protection, the server as set and what
// it names, the sign-in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mail/server_address.h"
#include "smtp_module/smtp_module_abi.h"

namespace quendal {

enum class MailSecurity {
    None = kQuendalSmtpSecurityNone,
    StartTls = kQuendalSmtpSecurityStartTls,
    Tls = kQuendalSmtpSecurityTls,
};

// "none", "starttls", "tls" (any letter case); nothing for any other text.
std::optional<MailSecurity> ParseMailSecurity(std::string_view text);
const char* MailSecurityName(MailSecurity security);  // "none", "starttls", "tls"
// The usual port of each route: 25 (the "mail" service's port when the system names one),
// 587, 465.
uint16_t DefaultPort(MailSecurity security);

// The server setting as written and what it names, parsed once, when it is set.
class MailServerName {
  public:
    MailServerName() = default;
    // Implicit: a setting is its text.
    MailServerName(std::string text);  // NOLINT(google-explicit-constructor)
    MailServerName(const char* text);  // NOLINT(google-explicit-constructor)

    const std::string& text() const { return text_; }
    // Nothing when the text names no server (see ParseServerAddress).
    const std::optional<ServerAddress>& address() const { return address_; }
    // The same server on another port; unchanged when the text names no server, so that the
    // delivery reports it.
    MailServerName WithPort(uint16_t port) const;

    friend bool operator==(const MailServerName& name, std::string_view text) {
        return name.text_ == text;
    }

  private:
    std::string text_;
    std::optional<ServerAddress> address_;
};

// The ini's Server Section holds all but the password.
struct MailAccount {
    MailServerName server;  // "host", "host:port", "[v6-address]" or "[v6-address]:port"
    MailSecurity security = MailSecurity::None;
    std::string user;      // empty: no sign-in
    std::string password;  // only when user is set
    // An OAuth 2.0 access token: signs `user` in with OAUTHBEARER or XOAUTH2 instead of the
    // password, never on a plain route.
    std::string accessToken;
    std::string caFile;  // a PEM file of more trusted certificates; empty: none

    // The port the setting names, else the usual one of the security; 0 when it names no
    // server.
    uint16_t port() const;
};

}  // namespace quendal
