#include "mail/mail_request.h"

#include <ctime>

#include "mail/mail_message.h"
#include "mail/mail_server_setting.h"
#include "mail/server_address.h"
#include "mail/smtp_module_loader.h"
#include "platform/atomic_file.h"
#include "platform/descriptor.h"
#include "platform/file_error.h"

namespace quendal {

namespace {

// What may stand in an address: printable ASCII without blanks and angle brackets, so that
// neither the envelope nor the ASCII headers can be bent.
bool IsPlainAddress(std::string_view address) {
    for (unsigned char c : address) {
        if (c <= 0x20 || c >= 0x7F || c == '<' || c == '>') return false;
    }
    return true;
}

bool HoldsLineBreak(std::string_view s) {
    // The explicit length keeps the NUL in the set; without it the view would end before it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

struct Route {
    std::string host;
    uint16_t port;
    std::string shown;  // host:port, for messages
};

Route RouteOf(const MailAccount& account) {
    const std::string& server = account.server.text();
    const std::optional<ServerAddress>& address = account.server.address();
    if (!address || HoldsLineBreak(server)) throw MailException(MailFailure::BadSetting, server);
    const uint16_t port = account.port();
    std::string shown = port != 0 ? ServerWithPort(*address, port) : server;
    // The host goes into a URL: only what a host name or an address literal may hold.
    for (unsigned char c : address->host) {
        const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':';
        if (!fine) throw MailException(MailFailure::BadSetting, shown);
    }
    return Route{address->host, port, shown};
}

// The name EHLO carries: the server's own name, as the greeting always has; an address as an
// address literal.
std::string EhloName(const std::string& host) {
    // A colon can occur only in an IPv6 address, since the parsed host holds no port. RouteOf lets
    // no bracket through, so the brackets are added once, here.
    if (host.find(':') != std::string::npos) return "[IPv6:" + host + "]";
    if (host.find_first_not_of("0123456789.") == std::string::npos) return "[" + host + "]";
    return host;
}

int AskCancel(const void* context) {
    return static_cast<const MailCancel*>(context)->IsCancelled() ? 1 : 0;
}

// The server's reply to the mail (its 250 after the data), cleaned.
std::string Run(QuendalSmtpJob& job, const MailAccount& account, const Route& route,
                const MailCancel* cancel) {
    const std::string ehlo = EhloName(route.host);
    job.abi = kQuendalSmtpAbi;
    job.security = static_cast<QuendalSmtpSecurity>(account.security);
    job.host = route.host.c_str();
    job.port = route.port;
    job.ehloName = ehlo.c_str();
    job.user = account.user.c_str();
    job.password = account.password.c_str();
    job.bearer = account.accessToken.c_str();
    job.caFile = account.caFile.c_str();
    job.cancelFd = cancel != nullptr ? cancel->WaitHandle() : -1;
    job.isCancelled = cancel != nullptr ? AskCancel : nullptr;
    job.cancelContext = cancel;
    if (!account.accessToken.empty()) {
        if (auto problem = TokenRouteProblem(account.security, account.user, route.shown)) {
            throw problem->error;
        }
    }
    if (cancel != nullptr && cancel->IsCancelled()) {
        throw MailException(MailFailure::Cancelled, route.shown);
    }
    CheckCaFile(account.caFile, route.shown);
    QuendalSmtpRun run = nullptr;
    try {
        run = LoadSmtpModule();
    } catch (const SmtpModuleMissing& missing) {
        throw MailException(MailFailure::ModuleMissing, route.shown, {},
                            CleanServerText(missing.what()));
    }
    QuendalSmtpOutcome outcome{};
    int failure = run(&job, &outcome);
    if (failure == kQuendalSmtpDelivered) return CleanServerText(outcome.reply);
    throw MailException(static_cast<MailFailure>(failure), route.shown,
                        outcome.gotReply ? CleanServerText(outcome.reply) : std::string(),
                        CleanServerText(outcome.detail), MailAttempt{account.security, route.port});
}

}  // namespace

void CheckCaFile(const std::string& caFile, const std::string& server) {
    if (caFile.empty()) return;
    try {
        CloseDescriptor(OpenRegularFile(caFile));
    } catch (const FileError& e) {
        throw MailException(MailFailure::CaFile, server, {}, e.what());
    }
}

std::string MailRequest::Data() const {
    return MailData(from, to, subject, body, std::time(nullptr));
}

MailReceipt MailRequest::Send(const MailCancel* cancel) const {
    const Route route = RouteOf(account);
    if (!IsPlainAddress(from) || to.empty() || !IsPlainAddress(to)) {
        throw MailException(MailFailure::BadRequest, route.shown, {}, "address");
    }
    if (HoldsLineBreak(subject)) {
        throw MailException(MailFailure::BadRequest, route.shown, {}, "subject");
    }
    // One clock reading serves the Date header and sentAt, so the receipt agrees with the mail.
    const std::time_t now = std::time(nullptr);
    MailReceipt receipt;
    receipt.data = MailData(from, to, subject, body, now);
    receipt.sentAt = now;
    receipt.server = route.shown;
    const std::string& data = receipt.data;
    QuendalSmtpJob job{};
    job.mode = kQuendalSmtpDeliver;
    job.from = from.c_str();
    job.to = to.c_str();
    // Points into receipt.data, which must not change before Run returns. The size goes along, so
    // a NUL in the body does not end the mail.
    job.data = data.data();
    job.dataSize = data.size();
    job.deadlineMs = deadline.count();
    job.connectTimeoutMs = connectTimeout.count();
    receipt.reply = Run(job, account, route, cancel);
    return receipt;
}

void TestMailConnection(const MailAccount& account, std::chrono::milliseconds deadline,
                        const MailCancel* cancel) {
    const Route route = RouteOf(account);
    QuendalSmtpJob job{};
    job.mode = kQuendalSmtpTest;
    // Empty strings replace the null pointers that job{} leaves; dataSize stays 0.
    job.from = "";
    job.to = "";
    job.data = "";
    job.deadlineMs = deadline.count();
    // Connecting may not outlast the whole test: a deadline shorter than the default becomes the
    // connect time-out as well.
    job.connectTimeoutMs = std::min(deadline, kDefaultConnectTimeout).count();
    Run(job, account, route, cancel);
}

}  // namespace quendal
