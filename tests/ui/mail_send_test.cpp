// Send and the connection test as a person meets them in the windows: the password prompt,
// ｷｬﾝｾﾙ on the progress window, and the box each outcome brings, against real servers on
// loopback (aiosmtpd with the tests' own CA) and scripted ones where a server must misbehave.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "mail/mail_request.h"
#include "mail/mail_server_setting.h"
#include "platform/cp932.h"
#include "scripted_prompts.h"
#include "tests/support/scripted_smtp_server.h"
#include "tests/support/smtp_sink_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"
#include "tests/ui/submission_mail_of.h"
#include "ui/confirm_dialog.h"
#include "ui/mail_settings_dialog.h"

namespace quendal {
namespace {

using testing::MessageCall;
using testing::ScriptedPrompts;
using testing::SmtpSinkServer;
using testing::TempFolder;
using testing::TestCertificates;

// Clicks through the confirmation window and the mail settings window and checks the message box
// that each delivery or connection attempt ends in. A test starts a loopback server, writes an ini
// that points at it, queues the answers the prompts will need and then calls Send or Test. These
// open a window, press its button and return the recorded box. The ini and the scripted prompts
// belong to the fixture, so settings and answers have to be in place before the click that uses
// them. A sink server keeps the mail it accepts, while a scripted one stalls or refuses at a
// chosen step.
const QString kSendFailed = QStringLiteral("送信に失敗しました。\n");

// Presses ｷｬﾝｾﾙ on the progress window once it is up; `pressed` tells whether it was.
void CancelWhenProgressShows(bool& pressed) {
    testing::AnswerNext<QDialog>([&pressed](QDialog& progress) {
        auto* button = progress.findChild<QPushButton*>("sendCancelButton");
        ASSERT_NE(button, nullptr) << progress.windowTitle().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        pressed = true;
    });
}

class MailSendTest : public ::testing::Test {
  protected:
    // The settings a provider's account would have, for a server on `port`.
    void Settings(uint16_t port, const char* security, const std::string& user = {},
                  const std::string& caFile = TestCertificates::Get().ca()) {
        // The server is named localhost and not by its address, since the host name is what a
        // certificate is checked against. The row with a certificate for another host depends on
        // that.
        SettingsFor("localhost:" + std::to_string(port), security, user, caFile);
    }
    // Takes host and port as one string, for servers that do not listen on localhost, such as
    // those on port 465 of another loopback address.
    void SettingsFor(const std::string& server, const char* security, const std::string& user = {},
                     const std::string& caFile = TestCertificates::Get().ca()) {
        MailSettings settings;
        settings.server = server;
        settings.security = security;
        settings.user = user;
        settings.caFile = caFile;
        ASSERT_NO_THROW(WriteMailSettings(ini, settings));
    }

    // The confirmation window on one line, its Send pressed; the box that followed.
    MessageCall Send(std::chrono::milliseconds deadline = kDefaultMailDeadline) {
        ConfirmDialog dialog(lines, testing::MailOf(lines), SettingsFile(ini),
                             {.mailDeadline = deadline});
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        prompts.messages.clear();
        prompts.messageAnswers.push_back(MessageResult::Ok);
        QTest::mouseClick(dialog.sendButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.sendButton()->isEnabled());
        EXPECT_EQ(prompts.messages.size(), 1u);
        return prompts.messages.empty() ? MessageCall{} : prompts.messages.back();
    }

    // `certificate` picks both the certificate and its key by one name. With signIn the sink gets
    // the account the tests use; without it, user and password keep the defaults of Options.
    static SmtpSinkServer::Options Sink(const char* mode, const std::string& certificate,
                                        bool signIn = true) {
        SmtpSinkServer::Options options;
        options.mode = mode;
        options.certificate = TestCertificates::Get().cert(certificate);
        options.key = TestCertificates::Get().key(certificate);
        if (signIn) {
            options.user = "taro";
            options.password = "correct horse";
        }
        return options;
    }

    void AnswerPassword(const char* password) {
        // One answer is queued per expected prompt. ExpectAllAnswersUsed at the end of a test then
        // shows whether a prompt that should have come did not.
        prompts.passwordAnswers.push_back(PasswordAnswer{QString::fromUtf8(password), false});
    }

    // Held in CP932, the encoding in which the delivered mail is expected to carry them.
    SubmissionLines lines = {Cp932FromUtf8("[作者名]"), Cp932FromUtf8("見本 太郎")};
    TempFolder folder;
    // Built from `folder`, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    std::string ini = folder / "quendal.ini";
    ScriptedPrompts prompts;
};

TEST_F(MailSendTest, StartTlsWithSignInAsksThePasswordAndDelivers) {
    SmtpSinkServer sink(Sink("starttls", "localhost"));
    Settings(sink.port(), "starttls", "taro");
    AnswerPassword("correct horse");
    const MessageCall box = Send();

    EXPECT_EQ(box.text, QStringLiteral("送信が完了しました。"));
    EXPECT_EQ(box.caption, QStringLiteral("送信完了"));
    EXPECT_EQ(box.icon, MessageIcon::Information);
    // An ASSERT, because the lines below index the first prompt and would read past an empty list.
    ASSERT_EQ(prompts.passwordPrompts.size(), 1u);
    // The prompt shows the host alone, although the ini holds it with the port.
    EXPECT_EQ(prompts.passwordPrompts[0].server, QStringLiteral("localhost"));
    EXPECT_EQ(prompts.passwordPrompts[0].user, QStringLiteral("taro"));
    // These tests run without any keyring, so keeping the password is not offered.
    EXPECT_FALSE(prompts.passwordPrompts[0].offerSave);
    const auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].from, "author@example.jp");
    const std::string& data = mails[0].data;
    // The leading line break ties the match to the start of a header line. The subject is expected
    // as raw CP932 bytes, so a MIME encoded word would not match.
    EXPECT_NE(data.find("\r\nSubject: " + Cp932FromUtf8("作者登録申請")), std::string::npos);
    // The empty line before the text pins it to the start of the body, and both lines must end in
    // CR LF.
    EXPECT_NE(data.find("\r\n\r\n" + Cp932FromUtf8("[作者名]\r\n見本 太郎\r\n")),
              std::string::npos);
    prompts.ExpectAllAnswersUsed();
}

TEST_F(MailSendTest, WithoutAUserNobodyIsAskedAndTlsFromTheFirstByteDelivers) {
    SmtpSinkServer sink(Sink("tls", "localhost", false));
    // The user is left empty, and that alone decides that no password is asked. A prompt here
    // would also find no queued answer.
    Settings(sink.port(), "tls");
    EXPECT_EQ(Send().text, QStringLiteral("送信が完了しました。"));
    EXPECT_TRUE(prompts.passwordPrompts.empty());
    EXPECT_EQ(sink.Mails().size(), 1u);
}

TEST_F(MailSendTest, ACancelledPasswordPromptSendsNothingAndSaysNothing) {
    SmtpSinkServer sink(Sink("starttls", "localhost"));
    Settings(sink.port(), "starttls", "taro");
    prompts.passwordAnswers.push_back(std::nullopt);
    ConfirmDialog dialog(lines, testing::MailOf(lines), SettingsFile(ini));
    dialog.show();
    QTest::mouseClick(dialog.sendButton(), Qt::LeftButton);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(sink.Mails().empty());
    EXPECT_TRUE(dialog.sendButton()->isEnabled());
}

// Every failure says, in Japanese, what went wrong at which server and what to change.
TEST_F(MailSendTest, EachFailureIsShownWithWhatToChange) {
    const TestCertificates& certificates = TestCertificates::Get();
    // The sink's side and the settings' side are set separately, so a row can make them disagree,
    // as with a TLS client at a STARTTLS port. `says` is a fragment of the box text, which leaves
    // the rest of the wording free to change.
    const struct {
        const char* what;
        const char* sinkMode;
        const char* certificate;
        bool signIn;
        const char* security;  // the settings'
        const char* user;
        const char* password;  // typed at the prompt; nullptr: none asked
        std::string caFile;
        QString says;
    } cases[] = {
        {"wrong password", "starttls", "localhost", true, "starttls", "taro", "wrong",
         certificates.ca(), QStringLiteral("ユーザー名またはパスワードが違います")},
        {"untrusted certificate", "starttls", "stranger", false, "starttls", "", nullptr,
         certificates.ca(), QStringLiteral("証明書が信頼できない")},
        {"certificate for another host", "starttls", "other", false, "starttls", "", nullptr,
         certificates.ca(), QStringLiteral("mail.other.test")},
        {"TLS to a STARTTLS port", "starttls", "localhost", false, "tls", "", nullptr,
         certificates.ca(), QStringLiteral("ポート587")},
        // The server waits for TLS, the client for a greeting: the time-out's hint says it.
        {"STARTTLS to a TLS port", "tls", "localhost", false, "starttls", "", nullptr,
         certificates.ca(), QStringLiteral("ポート465を使うときは、接続の保護を「SSL/TLS」")},
        {"sign-in required", "starttls", "localhost", true, "starttls", "", nullptr,
         certificates.ca(), QStringLiteral("ﾒｰﾙ設定でユーザー名を設定してください")},
    };
    for (const auto& c : cases) {
        SmtpSinkServer sink(Sink(c.sinkMode, c.certificate, c.signIn));
        Settings(sink.port(), c.security, c.user, c.caFile);
        // Queued just for the rows that should ask. An unused answer would be taken by a later row
        // and also fail the check after the loop.
        if (c.password) AnswerPassword(c.password);
        // Where both sides wait for the other to speak, this deadline is what ends the attempt, so
        // it bounds the length of that row.
        const MessageCall box = Send(std::chrono::seconds(3));
        EXPECT_TRUE(box.text.startsWith(kSendFailed)) << c.what << ": " << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(c.says)) << c.what << ": " << box.text.toStdString();
        // The box must name the server with its port: a sink on 50123 has to appear as
        // localhost:50123.
        EXPECT_TRUE(box.text.contains(QStringLiteral("localhost:%1").arg(sink.port())))
            << c.what << ": " << box.text.toStdString();
        EXPECT_EQ(box.caption, QStringLiteral("ｴﾗｰﾒｯｾｰｼﾞ")) << c.what;
        EXPECT_EQ(box.icon, MessageIcon::Warning) << c.what;
        EXPECT_TRUE(sink.Mails().empty()) << c.what;
    }
    prompts.ExpectAllAnswersUsed();
}

// A FIFO where the CA file belongs: refused at once, named, before any connection. (Were it
// opened, the TLS library would wait for a writer past every time limit and ｷｬﾝｾﾙ; a writer
// comes after ten seconds so that such a wait ends the test as a failure, not a hang.)
TEST_F(MailSendTest, AFifoAsTheCaFileIsRefusedAtOnceAndNamed) {
    const std::string fifo = folder / "ca.pem";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread writer([&] {
        std::unique_lock<std::mutex> held(lock);
        if (done.wait_for(held, std::chrono::seconds(10), [&] { return finished; })) return;
        for (int tries = 0; tries < 100; ++tries) {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) return (void)close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    testing::ScriptedSmtpServer server;
    Settings(server.port(), "starttls", "", fifo);
    const auto start = std::chrono::steady_clock::now();
    const MessageCall box = Send(std::chrono::seconds(5));
    const auto took = std::chrono::steady_clock::now() - start;
    {
        std::lock_guard<std::mutex> held(lock);
        finished = true;
    }
    done.notify_one();
    writer.join();
    EXPECT_TRUE(box.text.contains(QStringLiteral("CA証明書ファイル"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QString::fromStdString(fifo + ": not a regular file")))
        << box.text.toStdString();
    EXPECT_EQ(server.connections(), 0);
    EXPECT_LT(took, std::chrono::seconds(5));
}

// Where SSL/TLS on port 465 would not help (the server answered, or TLS is what was spoken,
// or port 465 is what was tried), the box does not advise it, and says what fits instead.
TEST_F(MailSendTest, TlsOnPort465IsAdvisedOnlyWhereItWouldHelp) {
    // Says nothing after the connection is made, so the client waits for a greeting, or for its
    // TLS handshake, until the deadline.
    testing::SmtpScript silent;
    silent.silentAt = testing::kGreeting;
    // Greets and then leaves EHLO unanswered. The greeting proves that plain SMTP is spoken on
    // this port, so advice to change to TLS would be wrong.
    testing::SmtpScript greetsThenStalls;
    greetsThenStalls.silentAt = "EHLO";
    const testing::SmtpScript plain;
    const struct {
        const char* what;
        // A reference, so the scripts above have to stay alive until the loop is done.
        const testing::SmtpScript& script;
        bool onTlsPort;  // port 465 of a loopback address of the test's own
        const char* security;
        QString says;
        // A fragment that must be absent. Someone already using SSL/TLS, for example, must not be
        // told to switch to it.
        QString saysNot;
    } cases[] = {
        {"a server that greets, then stalls", greetsThenStalls, false, "starttls",
         QStringLiteral("もう一度"), QStringLiteral("ポート465")},
        {"TLS to a silent port 465", silent, true, "tls", QStringLiteral("ポート587"),
         QStringLiteral("「SSL/TLS」に")},
        {"TLS to a silent port", silent, false, "tls", QStringLiteral("ポート番号を確認"),
         QStringLiteral("「SSL/TLS」に")},
        {"TLS to plain SMTP on port 465", plain, true, "tls", QStringLiteral("「STARTTLS」"),
         QStringLiteral("ポート465を試")},
    };
    int skipped = 0;
    for (const auto& c : cases) {
        // A null pointer means that port 465 could not be had on this machine. Such a row is
        // counted and passed over, while the others still run.
        std::unique_ptr<testing::ScriptedSmtpServer> server =
            c.onTlsPort ? testing::ScriptedServerOnTlsPort(c.script)
                        : std::make_unique<testing::ScriptedSmtpServer>(c.script);
        if (!server) {
            ++skipped;
            continue;
        }
        // The server gives its own address with the port, because the rows on port 465 need not
        // listen on localhost.
        SettingsFor(server->server(), c.security);
        const MessageCall box = Send(std::chrono::milliseconds(700));
        EXPECT_TRUE(box.text.startsWith(kSendFailed)) << c.what << ": " << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(c.says)) << c.what << ": " << box.text.toStdString();
        EXPECT_FALSE(box.text.contains(c.saysNot)) << c.what << ": " << box.text.toStdString();
    }
    // Skipping waits until after the loop, so the rows that could run have been checked. A failure
    // among them still fails the test.
    if (skipped > 0) GTEST_SKIP() << skipped << " case(s) need port 465 on a loopback address";
}

TEST_F(MailSendTest, ARefusalShowsTheServersLineCleanedAndASilentServerItsTimeOut) {
    {
        testing::SmtpScript script;
        // An escape and a bell character sit inside the refusal. Each must come out as U+FFFD,
        // while the printable rest of the colour sequence, [31m, stays as text.
        script.replies["RCPT"] = {"554 no \x1b[31mmailbox\x07 here\r\n"};
        testing::ScriptedSmtpServer server(script);
        Settings(server.port(), "none");
        const MessageCall box = Send();
        EXPECT_TRUE(box.text.startsWith(kSendFailed)) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QStringLiteral("554 no \uFFFD[31mmailbox\uFFFD here")))
            << box.text.toStdString();
        EXPECT_FALSE(box.text.contains(QChar(0x1b)));
    }
    {
        testing::SmtpScript script;
        // With no protection set and no greeting received, the server may be one that waits for
        // TLS, so the time-out box is expected to mention SSL/TLS.
        script.silentAt = testing::kGreeting;
        testing::ScriptedSmtpServer server(script);
        Settings(server.port(), "none");
        const MessageCall box = Send(std::chrono::milliseconds(700));
        EXPECT_TRUE(box.text.startsWith(kSendFailed)) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QStringLiteral("SSL/TLS"))) << box.text.toStdString();
    }
}

TEST_F(MailSendTest, CancelStopsTheDeliveryAtOnceAndSaysItWasNotSent) {
    // A server that never answers the mail's end: only ｷｬﾝｾﾙ ends the wait.
    testing::SmtpScript script;
    script.silentAt = testing::kEndOfData;
    testing::ScriptedSmtpServer server(script);
    Settings(server.port(), "none");
    bool pressed = false;
    // Armed before Send, because Send does not return until the delivery has ended and nothing
    // else could press the button.
    CancelWhenProgressShows(pressed);
    const auto start = std::chrono::steady_clock::now();
    const MessageCall box = Send();
    // Includes opening the window as well as the delivery, which the wide limit below allows for.
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(pressed);
    EXPECT_EQ(box.text, QStringLiteral("送信を中止しました。ﾒｰﾙは送信されていません。"));
    EXPECT_EQ(box.caption, QStringLiteral("送信中止"));
    EXPECT_EQ(box.icon, MessageIcon::Information);
    // Far inside the minute the deadline would have taken.
    EXPECT_LT(took, std::chrono::seconds(30));
}

// ---- the settings window's connection test ---------------------------------------------------

class ConnectionTestTest : public MailSendTest {
  protected:
    // The settings window over the ini, 接続ﾃｽﾄ pressed; the box that followed.
    MessageCall Test(bool cancel = false) {
        MailSettingsDialog dialog{SettingsFile(ini)};
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        prompts.messages.clear();
        prompts.messageAnswers.push_back(MessageResult::Ok);
        bool pressed = false;
        if (cancel) CancelWhenProgressShows(pressed);
        QTest::mouseClick(dialog.testButton(), Qt::LeftButton);
        EXPECT_EQ(pressed, cancel);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(prompts.messages.size(), 1u);
        return prompts.messages.empty() ? MessageCall{} : prompts.messages.back();
    }
};

TEST_F(ConnectionTestTest, SignsInAndSendsNoMail) {
    SmtpSinkServer sink(Sink("starttls", "localhost"));
    Settings(sink.port(), "starttls", "taro");
    AnswerPassword("correct horse");
    const MessageCall box = Test();
    EXPECT_EQ(box.text,
              QStringLiteral("接続ﾃｽﾄに成功しました。\n「localhost:%1」に接続し、ｻｲﾝｲﾝできました。")
                  .arg(sink.port()));
    EXPECT_EQ(box.caption, QStringLiteral("接続ﾃｽﾄ"));
    EXPECT_EQ(box.icon, MessageIcon::Information);
    // The connection test goes as far as signing in, and the sink must still hold no mail
    // afterwards.
    EXPECT_TRUE(sink.Mails().empty());
    ASSERT_EQ(prompts.passwordPrompts.size(), 1u);
}

TEST_F(ConnectionTestTest, AWrongPasswordAndACancelAreReported) {
    {
        SmtpSinkServer sink(Sink("starttls", "localhost"));
        Settings(sink.port(), "starttls", "taro");
        AnswerPassword("wrong");
        const MessageCall box = Test();
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("接続ﾃｽﾄに失敗しました。\n")))
            << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QStringLiteral("パスワードが違います")))
            << box.text.toStdString();
        EXPECT_EQ(box.icon, MessageIcon::Warning);
    }
    {
        testing::SmtpScript script;
        // Holds the connection test at its NOOP, which keeps the progress window up long enough to
        // be cancelled.
        script.silentAt = "NOOP";
        testing::ScriptedSmtpServer server(script);
        Settings(server.port(), "none");
        const MessageCall box = Test(true);
        EXPECT_EQ(box.text, QStringLiteral("接続ﾃｽﾄを中止しました。"));
        EXPECT_EQ(box.icon, MessageIcon::Information);
    }
    prompts.ExpectAllAnswersUsed();
}

TEST_F(ConnectionTestTest, TheFieldsAsTheyStandAreTestedNotTheStoredOnes) {
    SmtpSinkServer sink(Sink("tls", "localhost", false));
    // The ini names a port nobody listens on; the window's port field is what counts.
    Settings(1, "tls");
    MailSettingsDialog dialog{SettingsFile(ini)};
    dialog.show();
    dialog.portEdit()->setText(QString::number(sink.port()));
    prompts.messageAnswers.push_back(MessageResult::Ok);
    QTest::mouseClick(dialog.testButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.startsWith(QStringLiteral("接続ﾃｽﾄに成功しました。")))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(ReadMailServer(ini), "localhost:1") << "a test stores nothing";
}

}  // namespace
}  // namespace quendal
