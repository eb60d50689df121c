#include "smtp_module/smtp_classify.h"

#include <gtest/gtest.h>

namespace quendal::smtp {
namespace {

// One row of the table: what the job asked for, how the transfer ended, and the failure expected.
// The rows are filled by position, so a change in the order of the fields has to be made in all of
// them.
struct Ending {
    const char* what;
    int security;
    unsigned port;
    const char* user;
    CURLcode code;
    // libcurl's error text. It matters where one result code covers several causes, as with
    // CURLE_PEER_FAILED_VERIFICATION for a wrong host name and for an untrusted issuer.
    const char* words;
    // False when the server never said anything, which is what makes silence on port 465 look like
    // plain SMTP sent to a TLS port.
    bool gotReply;
    int lastCode;
    const char* lastReply;
    WatchdogStop stop;
    QuendalSmtpFailure expected;
};

constexpr int kNone = kQuendalSmtpSecurityNone;
constexpr int kStartTls = kQuendalSmtpSecurityStartTls;
constexpr int kTls = kQuendalSmtpSecurityTls;
// The watchdog did not step in, so the ending has to be judged from libcurl's result and the
// replies.
constexpr WatchdogStop kGoing = WatchdogStop::None;

const Ending kEndings[] = {
    {"a cancel after the server took the mail", kNone, 25, "", CURLE_OK, "", true, 250, "250 OK",
     WatchdogStop::Cancel, kQuendalSmtpDelivered},
    {"cancelled on the way", kNone, 25, "", CURLE_RECV_ERROR, "", true, 250, "250 OK",
     WatchdogStop::Cancel, kQuendalSmtpCancelled},
    {"the deadline with a talking server", kNone, 25, "", CURLE_RECV_ERROR, "", true, 354, "354",
     WatchdogStop::Deadline, kQuendalSmtpTimeout},
    {"the deadline, port 465 silent to plain SMTP", kNone, 465, "", CURLE_RECV_ERROR, "", false, 0,
     "", WatchdogStop::Deadline, kQuendalSmtpPlainOnTlsPort},
    {"the deadline, port 465 silent to TLS", kTls, 465, "", CURLE_RECV_ERROR, "", false, 0, "",
     WatchdogStop::Deadline, kQuendalSmtpTimeout},
    {"libcurl's time-out, port 465 silent to STARTTLS", kStartTls, 465, "",
     CURLE_OPERATION_TIMEDOUT, "", false, 0, "", kGoing, kQuendalSmtpPlainOnTlsPort},
    {"libcurl's time-out elsewhere", kStartTls, 587, "", CURLE_OPERATION_TIMEDOUT, "", false, 0, "",
     kGoing, kQuendalSmtpTimeout},
    {"a URL libcurl refuses", kNone, 25, "", CURLE_URL_MALFORMAT, "", false, 0, "", kGoing,
     kQuendalSmtpBadSetting},
    {"an unknown host", kNone, 25, "", CURLE_COULDNT_RESOLVE_HOST, "", false, 0, "", kGoing,
     kQuendalSmtpServerName},
    {"nobody listening", kNone, 25, "", CURLE_COULDNT_CONNECT, "", false, 0, "", kGoing,
     kQuendalSmtpConnect},
    {"stopped by a callback", kNone, 25, "", CURLE_ABORTED_BY_CALLBACK, "", true, 220, "220",
     kGoing, kQuendalSmtpCancelled},
    {"no STARTTLS offered", kStartTls, 587, "", CURLE_USE_SSL_FAILED, "", true, 250, "250 HELP",
     kGoing, kQuendalSmtpStartTlsNotOffered},
    {"an unreadable CA file", kTls, 465, "", CURLE_SSL_CACERT_BADFILE, "", false, 0, "", kGoing,
     kQuendalSmtpCaFile},
    {"a certificate for another host", kTls, 465, "", CURLE_PEER_FAILED_VERIFICATION,
     "SSL: no alternative certificate subject name matches target host name 'a.example'", false, 0,
     "", kGoing, kQuendalSmtpCertificateHost},
    {"a certificate for another host, on Windows", kStartTls, 587, "",
     CURLE_PEER_FAILED_VERIFICATION,
     "schannel: CertGetNameString() failed to match connection hostname (localhost) against "
     "server certificate names",
     true, 220, "220 go ahead", kGoing, kQuendalSmtpCertificateHost},
    {"a certificate nobody vouches for", kTls, 465, "", CURLE_PEER_FAILED_VERIFICATION,
     "SSL certificate problem: self-signed certificate", false, 0, "", kGoing,
     kQuendalSmtpCertificateUntrusted},
    {"TLS to a plain port", kTls, 25, "", CURLE_SSL_CONNECT_ERROR,
     "error:0A00010B:SSL routines::wrong version number", false, 0, "", kGoing,
     kQuendalSmtpTlsOnPlainPort},
    {"a handshake that failed on verifying", kStartTls, 587, "", CURLE_SSL_CONNECT_ERROR,
     "error:0A000086:SSL routines::certificate verify failed", true, 220, "220 Ready", kGoing,
     kQuendalSmtpCertificateUntrusted},
    {"garbled TLS after STARTTLS is no port mix-up", kStartTls, 587, "", CURLE_SSL_CONNECT_ERROR,
     "wrong version number", true, 220, "220 Ready", kGoing, kQuendalSmtpConnectionLost},
    {"a wrong password", kTls, 465, "taro", CURLE_LOGIN_DENIED, "", true, 535,
     "535 5.7.8 Authentication credentials invalid", kGoing, kQuendalSmtpSignInFailed},
    {"a mechanism the server does not take", kTls, 465, "taro", CURLE_LOGIN_DENIED, "", true, 504,
     "504 Unrecognized authentication type", kGoing, kQuendalSmtpSignInUnavailable},
    {"sign-in refused for now", kTls, 465, "taro", CURLE_LOGIN_DENIED, "", true, 454,
     "454 Temporary authentication failure", kGoing, kQuendalSmtpSignInUnavailable},
    {"STARTTLS first, on a plain route", kNone, 25, "", CURLE_SEND_ERROR, "", true, 530,
     "530 5.7.0 Must issue a STARTTLS command first", kGoing, kQuendalSmtpTlsRequired},
    {"sign-in asked for, no user", kStartTls, 587, "", CURLE_SEND_ERROR, "", true, 530,
     "530 5.7.0 Authentication required", kGoing, kQuendalSmtpSignInRequired},
    {"sign-in asked for, none offered to the user", kStartTls, 587, "taro", CURLE_SEND_ERROR, "",
     true, 530, "530 5.7.0 Authentication required", kGoing, kQuendalSmtpSignInUnavailable},
    {"a refused recipient", kNone, 25, "", CURLE_SEND_ERROR, "", true, 550, "550 No such user",
     kGoing, kQuendalSmtpRefused},
    {"a server that is busy", kNone, 25, "", CURLE_RECV_ERROR, "", true, 421, "421 Busy", kGoing,
     kQuendalSmtpRefused},
    {"closed at once on port 465 without TLS", kNone, 465, "", CURLE_RECV_ERROR, "", false, 0, "",
     kGoing, kQuendalSmtpPlainOnTlsPort},
    {"closed half-way", kNone, 25, "", CURLE_RECV_ERROR, "", true, 250, "250 OK", kGoing,
     kQuendalSmtpConnectionLost},
};

TEST(ClassifyExchange, EachEndingMeansOneFailure) {
    for (const Ending& e : kEndings) {
        // Adds the row's description to a failure message, which would otherwise show only two
        // enum values.
        SCOPED_TRACE(e.what);
        // Value-initialised, so what a row does not set, such as the bearer token, stays empty and
        // the password rules apply.
        QuendalSmtpJob job{};
        job.security = e.security;
        job.port = e.port;
        job.user = e.user;
        Transcript transcript;
        transcript.gotReply = e.gotReply;
        transcript.lastCode = e.lastCode;
        transcript.lastReply = e.lastReply;
        EXPECT_EQ(ClassifyExchange(job, e.code, e.words, transcript, e.stop), e.expected);
    }
}

// With an access token, a refusal is the token's (to be refreshed), told apart from a server
// that takes no token at all.
TEST(ClassifyExchange, ABearerSignInThatEndsIsTheTokensOrTheServers) {
    // The same codes mean something else once job.bearer is set: 535 is a wrong password in the
    // table above but a refused token here. A 454 is no verdict on the token, so it counts as
    // sign-in being unavailable. With no token mechanism offered, the token is not blamed either.
    const struct {
        const char* what;
        bool offered;  // EHLO named XOAUTH2 or OAUTHBEARER
        int lastCode;
        QuendalSmtpFailure expected;
    } cases[] = {
        {"the refusal's details, not answered", true, 334, kQuendalSmtpTokenRefused},
        {"the refusal", true, 535, kQuendalSmtpTokenRefused},
        {"refused for now", true, 454, kQuendalSmtpOAuthUnavailable},
        {"no token sign-in offered", false, 250, kQuendalSmtpOAuthUnavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QuendalSmtpJob job{};
        job.security = kStartTls;
        job.port = 587;
        job.user = "taro@example.jp";
        job.bearer = "at-1";
        Transcript transcript;
        transcript.gotReply = true;
        transcript.lastCode = c.lastCode;
        // Set by hand here; the second half of the test shows how it is filled from the server's
        // lines.
        transcript.bearerOffered = c.offered;
        EXPECT_EQ(ClassifyExchange(job, CURLE_LOGIN_DENIED, "", transcript, kGoing), c.expected);
    }
    // The transcript sees what EHLO offers.
    const struct {
        // A mechanism counts only on an AUTH line, wherever it stands in the list, and on the last
        // line ("250 ") as well as on those before it ("250-"). XOAUTH2 as a keyword of its own
        // offers nothing.
        const char* line;
        bool offered;
    } lines[] = {{"250-AUTH PLAIN LOGIN\r\n", false},
                 {"250-AUTH XOAUTH2\r\n", true},
                 {"250-AUTH LOGIN OAUTHBEARER XOAUTH2\r\n", true},
                 {"250 AUTH OAUTHBEARER\r\n", true},
                 {"250-XOAUTH2\r\n", false}};
    for (const auto& l : lines) {
        // A new transcript for each line, so that a flag set by one line cannot make the next one
        // pass.
        Transcript transcript;
        // The callback takes a writable char pointer with a length, as libcurl's debug callbacks
        // do, so the literal is copied into a string first.
        std::string line = l.line;
        // CURLINFO_HEADER_IN marks a line received from the server. The handle is null, so this
        // path must work without one; the transcript arrives through the user pointer.
        OnTranscriptLine(nullptr, CURLINFO_HEADER_IN, line.data(), line.size(), &transcript);
        EXPECT_EQ(transcript.bearerOffered, l.offered) << l.line;
    }
}

TEST(ReplyCodeOf, ThreeDigitsOrNothing) {
    // 0 stands for "no code". "25" is too short and "2x0 OK" has a letter among its digits, while
    // either a blank or a '-' may follow the code.
    const std::pair<const char*, int> cases[] = {
        {"250 OK", 250}, {"250-SIZE", 250}, {"25", 0}, {"2x0 OK", 0}, {"", 0}};
    for (const auto& [line, code] : cases) EXPECT_EQ(ReplyCodeOf(line), code) << line;
}

}  // namespace
}  // namespace quendal::smtp
