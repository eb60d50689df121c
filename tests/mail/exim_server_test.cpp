// A second real mail server, exim4, on both routes a provider offers.
#include <gtest/gtest.h>

#include <string>

#include "form/mail_subject.h"
#include "mail/mail_request.h"
#include "platform/cp932.h"
#include "tests/mail/submission_request.h"
#include "tests/support/exim_server.h"
#include "tests/support/test_certificates.h"

namespace quendal {
namespace {

using testing::EximServer;
using testing::TestCertificates;

// gtest builds a new fixture for each test, so every test starts a server of its own and counts
// its mails from one.
class EximTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const TestCertificates& certs = TestCertificates::Get();
        exim_ = std::make_unique<EximServer>(certs.cert("localhost"), certs.key("localhost"));
        // A machine where exim cannot run skips the tests instead of failing them. Skipping in
        // SetUp also keeps the test body from running without a working server.
        if (!exim_->problem().empty()) GTEST_SKIP() << exim_->problem();
    }

    MailAccount Account(const std::string& server, MailSecurity security) const {
        MailAccount account;
        account.server = server;
        account.security = security;
        account.user = EximServer::kUser;
        account.password = EximServer::kPassword;
        // The server's certificate comes from the tests' own authority, so the client has to be
        // given that authority to verify it.
        account.caFile = TestCertificates::Get().ca();
        return account;
    }

    std::unique_ptr<EximServer> exim_;
};

// Two lines start with a dot, and one is nothing but a dot. SMTP ends a mail at a lone dot, so the
// client must double leading dots on the wire and the server must take them off again.
std::string Body() {
    std::string body;
    for (const char* line : {"[作者名]", "山田 太郎", ".から始まる行", ".", "[コメント]", "～"}) {
        body += Cp932FromUtf8(line) + "\r\n";
    }
    return body;
}

// exim keeps a mail with LF line ends.
std::string WithLf(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped: "a\r\nb" becomes "a\nb", while a lone CR,
        // also at the very end, is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

TEST_F(EximTest, StartTlsWithPlainAndTlsWithLogin) {
    const std::string body = Body();
    const std::pair<std::string, MailSecurity> routes[] = {
        {exim_->startTlsServer(), MailSecurity::StartTls}, {exim_->tlsServer(), MailSecurity::Tls}};
    // Both routes deliver to the same server, so the count tells which stored mail to read: 1
    // after STARTTLS, 2 after TLS.
    size_t sent = 0;
    for (const auto& [server, security] : routes) {
        SCOPED_TRACE(server);
        MailRequest request = SubmissionRequest("taro@example.jp", SubmissionSubject(FormKind::New),
                                                body, Account(server, security));
        request.Send();
        ++sent;
        const std::string stored = exim_->Delivered(sent);
        // Subject, blank line and body are searched as one block, so a lost or doubled dot or a
        // changed byte makes the search fail.
        EXPECT_NE(stored.find(WithLf("Subject: " + Cp932FromUtf8("作者登録申請") + " \r\n\r\n" +
                                     body + "\r\n")),
                  std::string::npos)
            << stored;
        EXPECT_NE(stored.find("From: taro@example.jp\nTo: author@zovaro.jp\nDate: "),
                  std::string::npos);
        // Nothing is returned to check here; an exception would fail the test. The call is not
        // counted in sent.
        TestMailConnection(Account(server, security));
    }
    // exim logs the authenticator and user after "A=". Read after both mails, the log has to show
    // each sign-in method once or more.
    const std::string log = exim_->Log();
    EXPECT_NE(log.find("A=plain:taro"), std::string::npos) << log;
    EXPECT_NE(log.find("A=login:taro"), std::string::npos) << log;
}

TEST_F(EximTest, SignInFailures) {
    MailAccount wrong = Account(exim_->startTlsServer(), MailSecurity::StartTls);
    wrong.password = "wrong";
    MailAccount none = wrong;
    // Without user and password the client does not try to sign in, and the server's demand for it
    // must come out as a kind of its own, not as a failed sign-in.
    none.user.clear();
    none.password.clear();
    MailAccount wrongLogin = Account(exim_->tlsServer(), MailSecurity::Tls);
    wrongLogin.password = "wrong";
    const std::pair<MailAccount, MailFailure> cases[] = {
        {wrong, MailFailure::SignInFailed},
        {wrongLogin, MailFailure::SignInFailed},
        {none, MailFailure::SignInRequired},
    };
    // Both sign-in methods are refused with a wrong password and must give the same kind. Any
    // exception other than MailException leaves the loop and fails the test.
    for (const auto& [account, kind] : cases) {
        SCOPED_TRACE(account.server.text() + " " + account.user);
        MailRequest request = SubmissionRequest("taro@example.jp", "s", "x\r\n", account);
        try {
            request.Send();
            ADD_FAILURE() << "delivered";
        } catch (const MailException& e) {
            EXPECT_EQ(e.kind(), kind) << e.what();
        }
    }
}

}  // namespace
}  // namespace quendal
