#include "mail/mail_request.h"

#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <random>

#include "mail/server_address.h"
#include "mail/smtp_module.h"

namespace quendal {

const char* const kSubmissionAddress = "author@zovaro.jp";

namespace {

constexpr uint16_t kFallbackSmtpPort = 25;

// What may stand in an address: printable ASCII without blanks and angle brackets, so that
// neither the envelope nor the ASCII headers can be bent.
bool IsPlainAddress(std::string_view address) {
    for (unsigned char c : address) {
        if (c <= 0x20 || c >= 0x7F || c == '<' || c == '>') return false;
    }
    return true;
}

bool HoldsLineBreak(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string DomainOf(std::string_view address) {
    size_t at = address.rfind('@');
    std::string_view domain = at == std::string_view::npos ? "" : address.substr(at + 1);
    return domain.empty() ? std::string("localhost") : std::string(domain);
}

// RFC 5322, the local time and its offset; English names whatever the locale.
std::string DateHeader(std::time_t now) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&now, &local);
    long offset = local.tm_gmtoff / 60;
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[local.tm_wday % 7], local.tm_mday, kMonths[local.tm_mon % 12],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, sign,
                  offset / 60, offset % 60);
    return text;
}

std::string MessageId(std::time_t now, std::string_view sender) {
    std::random_device device;
    std::uniform_int_distribution<unsigned long long> any;
    char unique[64];
    std::snprintf(unique, sizeof unique, "%llx.%lx.%016llx", static_cast<long long>(now) * 1ULL,
                  static_cast<long>(getpid()), any(device));
    return "<" + std::string(unique) + ".quendal@" + DomainOf(sender) + ">";
}

// The body with every bare CR or LF made CR LF, then one CR LF more: the data ends as it
// always has, with an empty line before the closing full stop.
void AppendBody(std::string& out, std::string_view body) {
    out.reserve(out.size() + body.size() + body.size() / 32 + 2);
    size_t start = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c != '\r' && c != '\n') continue;
        out.append(body.substr(start, i - start));
        out.append("\r\n");
        if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
        start = i + 1;
    }
    out.append(body.substr(start));
    out.append("\r\n");
}

struct Route {
    std::string host;
    uint16_t port;
    std::string shown;  // host:port, for messages
};

Route RouteOf(const MailAccount& account) {
    std::optional<ServerAddress> address = ParseServerAddress(account.server);
    if (!address || HoldsLineBreak(account.server)) {
        throw MailException(MailFailure::BadSetting, account.server);
    }
    uint16_t port = address->port != 0 ? address->port : DefaultPort(account.security);
    std::string shown = ServerWithPort(account.server, port);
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
    if (host.find(':') != std::string::npos) return "[IPv6:" + host + "]";
    if (host.find_first_not_of("0123456789.") == std::string::npos) return "[" + host + "]";
    return host;
}

int AskCancel(const void* context) {
    return static_cast<const MailCancel*>(context)->IsCancelled() ? 1 : 0;
}

void Run(QuendalSmtpJob& job, const MailAccount& account, const Route& route,
         const MailCancel* cancel) {
    const std::string ehlo = EhloName(route.host);
    job.abi = kQuendalSmtpAbi;
    job.security = static_cast<int>(account.security);
    job.host = route.host.c_str();
    job.port = route.port;
    job.ehloName = ehlo.c_str();
    job.user = account.user.c_str();
    job.password = account.password.c_str();
    job.caFile = account.caFile.c_str();
    job.cancelFd = cancel != nullptr ? cancel->WaitHandle() : -1;
    job.isCancelled = cancel != nullptr ? AskCancel : nullptr;
    job.cancelContext = cancel;
    if (cancel != nullptr && cancel->IsCancelled()) {
        throw MailException(MailFailure::Cancelled, route.shown);
    }
    QuendalSmtpRun run = LoadSmtpModule();
    if (run == nullptr)
        throw MailException(MailFailure::ModuleMissing, route.shown, {},
                            CleanServerText(SmtpModuleProblem()));
    QuendalSmtpOutcome outcome{};
    int failure = run(&job, &outcome);
    if (failure == 0) return;
    throw MailException(static_cast<MailFailure>(failure), route.shown,
                        outcome.gotReply ? CleanServerText(outcome.reply) : std::string(),
                        CleanServerText(outcome.detail));
}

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
    servent entry{};
    servent* found = nullptr;
    std::array<char, 1024> buffer{};
    if (getservbyname_r("mail", nullptr, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        return ntohs(static_cast<uint16_t>(found->s_port));
    }
    return kFallbackSmtpPort;
}

MailCancel::MailCancel() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        readFd_ = fds[0];
        writeFd_ = fds[1];
    }
}

MailCancel::~MailCancel() {
    if (readFd_ >= 0) close(readFd_);
    if (writeFd_ >= 0) close(writeFd_);
}

void MailCancel::Cancel() noexcept {
    if (cancelled_.exchange(true)) return;
    if (writeFd_ >= 0) {
        char c = 1;
        ssize_t ignored = write(writeFd_, &c, 1);
        (void)ignored;
    }
}

MailRequest MailRequest::ForSubmission(const std::string& senderAddress, const std::string& subject,
                                       const std::string& body, const MailAccount& account) {
    MailRequest request;
    request.from = senderAddress;
    request.to = kSubmissionAddress;
    request.subject = subject;
    request.body = body;
    request.account = account;
    return request;
}

std::string MailRequest::Data() const {
    const std::time_t now = std::time(nullptr);
    std::string data;
    if (!from.empty()) data += "From: " + from + "\r\n";
    data += "To: " + to + "\r\n";
    data += "Date: " + DateHeader(now) + "\r\n";
    data += "Message-ID: " + MessageId(now, from) + "\r\n";
    data += "MIME-Version: 1.0\r\n";
    data += "Content-Type: text/plain; charset=Shift_JIS\r\n";
    data += "Content-Transfer-Encoding: 8bit\r\n";
    data += "Subject: " + subject + " \r\n\r\n";
    AppendBody(data, body);
    return data;
}

void MailRequest::Send(const MailCancel* cancel) const {
    const Route route = RouteOf(account);
    if (!IsPlainAddress(from) || to.empty() || !IsPlainAddress(to)) {
        throw MailException(MailFailure::BadRequest, route.shown, {}, "address");
    }
    if (HoldsLineBreak(subject)) {
        throw MailException(MailFailure::BadRequest, route.shown, {}, "subject");
    }
    const std::string data = Data();
    QuendalSmtpJob job{};
    job.mode = kQuendalSmtpDeliver;
    job.from = from.c_str();
    job.to = to.c_str();
    job.data = data.data();
    job.dataSize = data.size();
    job.deadlineMs = deadline.count();
    job.connectTimeoutMs = connectTimeout.count();
    Run(job, account, route, cancel);
}

void TestMailConnection(const MailAccount& account, std::chrono::milliseconds deadline,
                        const MailCancel* cancel) {
    const Route route = RouteOf(account);
    QuendalSmtpJob job{};
    job.mode = kQuendalSmtpTest;
    job.from = "";
    job.to = "";
    job.data = "";
    job.deadlineMs = deadline.count();
    job.connectTimeoutMs = std::min(deadline, kDefaultConnectTimeout).count();
    Run(job, account, route, cancel);
}

}  // namespace quendal
