#include "smtp_module/smtp_classify.h"

#include <optional>
#include <string>

namespace quendal::smtp {
namespace {

bool Holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool HoldsNoCase(std::string_view text, std::string_view lowerPart) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return Holds(lower, lowerPart);
}

}  // namespace

std::optional<QuendalSmtpFailure> ClassifyConnection(CURLcode code, std::string_view words) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return kQuendalSmtpServerName;
        case CURLE_COULDNT_CONNECT:
            return kQuendalSmtpConnect;
        case CURLE_SSL_CACERT_BADFILE:
            return kQuendalSmtpCaFile;
        case CURLE_PEER_FAILED_VERIFICATION:
            // OpenSSL's words, then Schannel's (with a CA bundle, libcurl matches the names).
            return Holds(words, "target host name") ||
                           Holds(words, "failed to match connection hostname")
                       ? kQuendalSmtpCertificateHost
                       : kQuendalSmtpCertificateUntrusted;
        default:
            return std::nullopt;
    }
}

QuendalSmtpFailure ClassifyExchange(const QuendalSmtpJob& job, CURLcode code,
                                    std::string_view words, const Transcript& t,
                                    WatchdogStop stop) {
    // What comes after the server took the mail, QUIT and a late cancel, cannot undo it.
    if (code == CURLE_OK) return kQuendalSmtpDelivered;
    const bool silentTlsPort =
        !t.gotReply && job.security != kQuendalSmtpSecurityTls && job.port == kTlsPort;
    if (stop == WatchdogStop::Cancel) return kQuendalSmtpCancelled;
    if (stop == WatchdogStop::Deadline) {
        return silentTlsPort ? kQuendalSmtpPlainOnTlsPort : kQuendalSmtpTimeout;
    }
    const bool hasUser = job.user[0] != '\0';
    if (hasUser && job.bearer != nullptr && job.bearer[0] != '\0' && code == CURLE_LOGIN_DENIED) {
        if (!t.bearerOffered) return kQuendalSmtpOAuthUnavailable;
        // After the token went out, a 334 is the server's refusal in detail (RFC 7628), which
        // libcurl does not always answer before it gives up.
        const bool refused = t.lastCode == 334 || (t.lastCode >= 500 && t.lastCode != 504);
        return refused ? kQuendalSmtpTokenRefused : kQuendalSmtpOAuthUnavailable;
    }
    if (const std::optional<QuendalSmtpFailure> failure = ClassifyConnection(code, words))
        return *failure;
    switch (code) {
        case CURLE_URL_MALFORMAT:
            return kQuendalSmtpBadSetting;
        case CURLE_OPERATION_TIMEDOUT:
            return silentTlsPort ? kQuendalSmtpPlainOnTlsPort : kQuendalSmtpTimeout;
        case CURLE_ABORTED_BY_CALLBACK:
            return kQuendalSmtpCancelled;
        case CURLE_USE_SSL_FAILED:
            return kQuendalSmtpStartTlsNotOffered;
        case CURLE_SSL_CONNECT_ERROR:
            if (job.security == kQuendalSmtpSecurityTls &&
                (Holds(words, "wrong version number") || Holds(words, "packet length too long") ||
                 Holds(words, "unknown protocol"))) {
                return kQuendalSmtpTlsOnPlainPort;
            }
            if (Holds(words, "certificate verify failed")) return kQuendalSmtpCertificateUntrusted;
            break;
        case CURLE_LOGIN_DENIED:
            return t.lastCode >= 500 && t.lastCode != 504 ? kQuendalSmtpSignInFailed
                                                          : kQuendalSmtpSignInUnavailable;
        default:
            break;
    }
    if (t.lastCode >= 500 && job.security == kQuendalSmtpSecurityNone &&
        HoldsNoCase(t.lastReply, "starttls")) {
        return kQuendalSmtpTlsRequired;
    }
    // A 530 with a user set: the server did not offer sign-in on this route.
    if (t.lastCode == 530)
        return hasUser ? kQuendalSmtpSignInUnavailable : kQuendalSmtpSignInRequired;
    if (t.lastCode >= 400) return kQuendalSmtpRefused;
    if (silentTlsPort) return kQuendalSmtpPlainOnTlsPort;
    return kQuendalSmtpConnectionLost;
}

}  // namespace quendal::smtp
