// Delivery to a real server (aiosmtpd) on each route, with the test's own CA and certificates.
#include <gtest/gtest.h>

#include <string>

#include "form/mail_subject.h"
#include "mail/mail_request.h"
#include "platform/cp932.h"
#include "tests/mail/submission_request.h"
#include "tests/support/smtp_sink_server.h"
#include "tests/support/test_certificates.h"

namespace quendal {
namespace {

using testing::SinkOptions;
using testing::SmtpSinkServer;
using testing::SubjectAndBody;
using testing::TestCertificates;

// A submission as the confirmation window sends it: the lines, each followed by CR LF.
std::string SubmissionBody() {
    // The lines are chosen for what a delivery could damage: one that begins with a dot, one that
    // is only a dot and would end the mail if sent as it is, an empty one, and Japanese text in
    // CP932, whose bytes are mostly above 0x7F.
    std::string body;
    for (const char* line : {"[作者名]", "山田 太郎", ".から始まる行", ".", "", "[コメント]",
                             "よろしくお願いします～"}) {
        body += Cp932FromUtf8(line) + "\r\n";
    }
    return body;
}

// Options for a sink that demands sign-in. The certificate name picks the certificate and its key
// together, as a key from another pair would not fit. User and password must stay equal to those
// in AccountFor, or every test that expects a delivery fails at the sign-in.
SinkOptions Secured(const char* mode, const std::string& certificate = "localhost") {
    const TestCertificates& certs = TestCertificates::Get();
    SinkOptions options;
    options.mode = mode;
    options.certificate = certs.cert(certificate);
    options.key = certs.key(certificate);
    options.user = "taro";
    options.password = "s3cret pass";
    return options;
}

// The client's side of Secured: the same user and password, and the test CA, which the client has
// to be told about because no system store contains it. Tests that want a failure change one field
// of the result.
MailAccount AccountFor(const SmtpSinkServer& sink, MailSecurity security) {
    MailAccount account;
    account.server = sink.named();
    account.security = security;
    account.user = "taro";
    account.password = "s3cret pass";
    account.caFile = TestCertificates::Get().ca();
    return account;
}

// Sends the request and returns the kind of its failure. A delivery is recorded as a test failure,
// and the BadRequest after it is only a filler.
MailFailure FailureKind(const MailRequest& request) {
    try {
        request.Send();
    } catch (const MailException& e) {
        return e.kind();
    }
    ADD_FAILURE() << "delivered";
    return MailFailure::BadRequest;
}

TEST(RealSmtpServer, PlainDeliveryKeepsEnvelopeAndCp932BytesIntact) {
    SmtpSinkServer sink;
    const std::string body = SubmissionBody();
    MailAccount account;
    account.server = sink.server();
    MailRequest request =
        SubmissionRequest("taro@example.jp", SubmissionSubject(FormKind::New), body, account);
    request.Send();

    auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].from, "taro@example.jp");
    EXPECT_EQ(mails[0].to, std::vector<std::string>{kSubmissionAddress});
    // The data is the body plus one more CR LF, even though the body already ends in one. The dots
    // at the line starts are single again, because the server takes off the ones added for the
    // transfer.
    EXPECT_EQ(SubjectAndBody(mails[0].data),
              "Subject: " + Cp932FromUtf8("作者登録申請") + " \r\n\r\n" + body + "\r\n");
    // The last entry also fixes the order, with Subject directly behind the transfer encoding. The
    // From line is written without angle brackets, so "@example.jp>" has to come from the
    // Message-ID, which ends in the sender's domain.
    for (const char* header :
         {"From: taro@example.jp\r\n", "To: author@zovaro.jp\r\n",
          "\r\nDate: ", "\r\nMessage-ID: <", "@example.jp>\r\n", "MIME-Version: 1.0\r\n",
          "Content-Type: text/plain; charset=Shift_JIS\r\n",
          "Content-Transfer-Encoding: 8bit\r\nSubject: "}) {
        EXPECT_NE(mails[0].data.find(header), std::string::npos) << header;
    }
}

TEST(RealSmtpServer, RequestMaySendAgainAndEmptySenderIsAccepted) {
    SmtpSinkServer sink;
    MailAccount account;
    account.server = sink.server();
    MailRequest request =
        SubmissionRequest("", SubmissionSubject(FormKind::Change), "x\r\n", account);
    // The same object is sent twice: Send must not use up or alter the request, and the loop below
    // expects both mails to be alike.
    request.Send();
    request.Send();

    auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 2u);
    for (const auto& mail : mails) {
        EXPECT_EQ(mail.from, "<>");  // aiosmtpd's spelling of the null sender
        EXPECT_EQ(SubjectAndBody(mail.data),
                  "Subject: " + Cp932FromUtf8("作者変更申請") + " \r\n\r\nx\r\n\r\n");
    }
}

TEST(RealSmtpServer, RefusedRecipientIsReported) {
    SmtpSinkServer sink;
    MailAccount account;
    account.server = sink.server();
    MailRequest request = SubmissionRequest("taro@example.jp", "s", "x\r\n", account);
    request.to = "nobody@refused.invalid";  // the sink refuses these
    try {
        request.Send();
        FAIL() << "delivered";
    } catch (const MailException& e) {
        EXPECT_EQ(e.kind(), MailFailure::Refused);
        // The reply is kept as the server worded it, with its code but without the line end.
        EXPECT_EQ(e.reply(), "550 No such mailbox");
    }
    EXPECT_TRUE(sink.Mails().empty());
}

// The routes a provider offers, each with sign-in required: the mail arrives byte for byte.
TEST(RealSmtpServer, StartTlsAndTlsWithSignIn) {
    const std::pair<const char*, MailSecurity> routes[] = {{"starttls", MailSecurity::StartTls},
                                                           {"tls", MailSecurity::Tls}};
    for (const auto& [mode, security] : routes) {
        SCOPED_TRACE(mode);
        SmtpSinkServer sink(Secured(mode));
        const std::string body = SubmissionBody();
        MailRequest request = SubmissionRequest("taro@example.jp", SubmissionSubject(FormKind::New),
                                                body, AccountFor(sink, security));
        request.Send();
        auto mails = sink.Mails();
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(SubjectAndBody(mails[0].data),
                  "Subject: " + Cp932FromUtf8("作者登録申請") + " \r\n\r\n" + body + "\r\n");
        // Makes a connection of its own on the same route and signs in there, so it would fail on
        // a wrong certificate or password as a real mail does.
        TestMailConnection(AccountFor(sink, security));
        EXPECT_EQ(sink.Mails().size(), 1u);  // the connection test sends none
    }
}

// One way to fail: the certificate the sink shows, whether the client is given the test CA, the
// credentials it uses, and the kind that must result.
struct TrustCase {
    const char* name;
    const char* certificate;
    bool withCa;
    const char* user;
    const char* password;
    MailFailure kind;
};

// gtest finds this overload by the type of its argument and prints the case's name with it;
// otherwise it would dump the struct's raw bytes.
void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class RealSmtpFailure : public ::testing::TestWithParam<TrustCase> {};

TEST_P(RealSmtpFailure, NothingIsDelivered) {
    const TrustCase& c = GetParam();
    SmtpSinkServer sink(Secured("starttls", c.certificate));
    MailAccount account = AccountFor(sink, MailSecurity::StartTls);
    // Without the test CA the client knows no issuer for the sink's certificate, however correct
    // the host name and the password are.
    if (!c.withCa) account.caFile.clear();
    account.user = c.user;
    account.password = c.password;
    MailRequest request = SubmissionRequest("taro@example.jp", "s", "x\r\n", account);
    EXPECT_EQ(FailureKind(request), c.kind);
    EXPECT_TRUE(sink.Mails().empty());
}

// Each row departs in one respect from the setup that delivers: certificate "localhost", the CA
// given, the right credentials. The kind can therefore be traced to that one cause. The names also
// become test names, for which gtest allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealSmtpFailure,
    ::testing::Values(
        TrustCase{"WrongPassword", "localhost", true, "taro", "wrong", MailFailure::SignInFailed},
        TrustCase{"NoUserSet", "localhost", true, "", "", MailFailure::SignInRequired},
        TrustCase{"OwnCaNotGiven", "localhost", false, "taro", "s3cret pass",
                  MailFailure::CertificateUntrusted},
        TrustCase{"CaNobodyTrusts", "stranger", true, "taro", "s3cret pass",
                  MailFailure::CertificateUntrusted},
        TrustCase{"CertificateForAnotherHost", "other", true, "taro", "s3cret pass",
                  MailFailure::CertificateHost}),
    [](const auto& p) { return p.param.name; });

TEST(RealSmtpServer, CertificateForAnotherHostNamesThatHost) {
    SmtpSinkServer sink(Secured("tls", "other"));
    try {
        TestMailConnection(AccountFor(sink, MailSecurity::Tls));
        FAIL() << "connected";
    } catch (const MailException& e) {
        EXPECT_EQ(e.kind(), MailFailure::CertificateHost) << e.what();
        // The detail is the host the certificate was issued for, not the one that was asked for;
        // the message shows it so that the person can compare the two.
        EXPECT_EQ(e.detail(), "mail.other.test");
        EXPECT_NE(MailFailureText(e).find("mail.other.test"), std::string::npos);
    }
}

TEST(RealSmtpServer, UnreadableCaFile) {
    SmtpSinkServer sink(Secured("tls"));
    MailAccount account = AccountFor(sink, MailSecurity::Tls);
    // Everything else in the account is right, so the failure must come from the file and not be
    // mistaken for an untrusted certificate.
    account.caFile = "/nonexistent/ca.pem";
    try {
        TestMailConnection(account);
        FAIL() << "connected";
    } catch (const MailException& e) {
        EXPECT_EQ(e.kind(), MailFailure::CaFile) << e.what();
    }
}

TEST(RealSmtpServer, StartTlsNotOfferedByARealServer) {
    SmtpSinkServer sink;  // plain: no STARTTLS
    // The account carries a user and a password, yet the failure has to be the missing STARTTLS:
    // the client may not go on to sign in over the plain connection.
    MailAccount account = AccountFor(sink, MailSecurity::StartTls);
    MailRequest request = SubmissionRequest("taro@example.jp", "s", "x\r\n", account);
    EXPECT_EQ(FailureKind(request), MailFailure::StartTlsNotOffered);
    EXPECT_TRUE(sink.Mails().empty());
}

}  // namespace
}  // namespace quendal
