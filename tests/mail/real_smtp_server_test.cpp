#include <gtest/gtest.h>

#include <string>

#include "mail/mail_request.h"
#include "platform/cp932.h"
#include "tests/mail/smtp_sink_server.h"

namespace quendal {
namespace {

using testing::SmtpSinkServer;

// A submission as the confirmation window sends it: the lines, each followed by CR LF.
std::string SubmissionBody() {
    std::string body;
    for (const char* line : {"[作者名]", "山田 太郎", ".から始まる行", ".", "", "[コメント]",
                             "よろしくお願いします～"}) {
        body += Cp932FromUtf8(line) + "\r\n";
    }
    return body;
}

TEST(RealSmtpServer, SendDeliversEnvelopeAndCp932BytesIntact) {
    SmtpSinkServer sink;
    const std::string body = SubmissionBody();
    MailRequest request =
        MailRequest::ForSubmission("taro@example.jp", FormKind::New, body, sink.server());
    request.Send();

    auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].from, "taro@example.jp");
    EXPECT_EQ(mails[0].to, std::vector<std::string>{kSubmissionAddress});
    EXPECT_EQ(mails[0].data,
              "Subject: " + Cp932FromUtf8("作者登録申請") + " \r\n\r\n" + body + "\r\n");
}

TEST(RealSmtpServer, RequestMaySendAgainAndEmptySenderIsAccepted) {
    SmtpSinkServer sink;
    MailRequest request = MailRequest::ForSubmission("", FormKind::Change, "x\r\n", sink.server());
    request.Send();
    request.Send();

    auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 2u);
    for (const auto& mail : mails) {
        EXPECT_EQ(mail.from, "<>");  // aiosmtpd's spelling of the null sender
        EXPECT_EQ(mail.data, "Subject: " + Cp932FromUtf8("作者変更申請") + " \r\n\r\nx\r\n\r\n");
    }
}

TEST(RealSmtpServer, RefusedRecipientIsReported) {
    SmtpSinkServer sink;
    MailRequest request =
        MailRequest::ForSubmission("taro@example.jp", FormKind::New, "x\r\n", sink.server());
    request.to = "nobody@refused.invalid";  // the sink refuses these
    try {
        request.Send();
        FAIL() << "delivered";
    } catch (const MailException& e) {
        EXPECT_EQ(e.message.rfind("server refused: 5", 0), 0u) << e.message;
    }
    EXPECT_TRUE(sink.Mails().empty());
}

}  // namespace
}  // namespace quendal
