/*
 * Turns the mail server setting into what a delivery needs: protection, address and port. The text
 * is parsed once, when a MailServerName is built, and MailAccount::port() then joins the parsed
 * address with the usual port of the chosen security.
 */
#include "mail/mail_account.h"

#include "platform/service_port.h"

namespace quendal {
namespace {

constexpr uint16_t kFallbackSmtpPort = 25;

}  // namespace

std::optional<MailSecurity> ParseMailSecurity(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "none") return MailSecurity::None;
    if (lower == "starttls") return MailSecurity::StartTls;
    if (lower == "tls") return MailSecurity::Tls;
    return std::nullopt;
}

const char* MailSecurityName(MailSecurity security) {
    switch (security) {
        case MailSecurity::StartTls:
            return "starttls";
        case MailSecurity::Tls:
            return "tls";
        case MailSecurity::None:
            break;
    }
    return "none";
}

uint16_t DefaultPort(MailSecurity security) {
    switch (security) {
        case MailSecurity::StartTls:
            return 587;
        case MailSecurity::Tls:
            return 465;
        case MailSecurity::None:
            break;
    }
    return ServicePort("mail").value_or(kFallbackSmtpPort);
}

// address_ is parsed from text_, since the argument has been moved from by then; this relies on
// text_ being declared before address_.
MailServerName::MailServerName(std::string text)
    : text_(std::move(text)), address_(ParseServerAddress(text_)) {}

MailServerName::MailServerName(const char* text) : MailServerName(std::string(text)) {}

MailServerName MailServerName::WithPort(uint16_t port) const {
    if (!address_ || port == 0) return *this;
    return MailServerName(ServerWithPort(*address_, port));
}

uint16_t MailAccount::port() const {
    const std::optional<ServerAddress>& address = server.address();
    if (!address) return 0;
    // Port 0 counts as not given: "host" with StartTls yields 587, "host:2525" yields 2525 under
    // any security.
    return address->port != 0 ? address->port : DefaultPort(security);
}

}  // namespace quendal
