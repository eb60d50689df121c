#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "form/form_file.h"
#include "form/submission_mail.h"
#include "mail/mail_request.h"
#include "mail/sent_record.h"
#include "platform/cp932.h"
#include "tests/cli/zrgtool_runner.h"
#include "tests/support/scripted_smtp_server.h"
#include "tests/support/smtp_sink_server.h"
#include "tests/support/test_certificates.h"

namespace quendal::testing {
namespace {

// The sample form and template, and the text convert makes of them.
class SendTest : public ZrgtoolTest {
  protected:
    void SetUp() override {
        ZrgtoolTest::SetUp();
        ASSERT_EQ(Run({"create", SourcePath("res/sample-form.json"), "-o", "sample.zrg"}).status,
                  0);
        // Uses the same template as Send, so this output and the mail's text can be compared byte
        // for byte.
        RunResult converted = Run({"convert", "sample.zrg", "--template", tmpl_});
        ASSERT_EQ(converted.status, 0) << converted.err;
        text_ = converted.out;
        // An empty text would make the comparisons of mail bodies prove very little.
        ASSERT_FALSE(text_.empty());
    }

    RunResult Send(std::vector<std::string> extra) const {
        std::vector<std::string> args = {"send", "sample.zrg", "--template", tmpl_};
        args.insert(args.end(), extra.begin(), extra.end());
        return Run(args);
    }

    // The sample saved again with changes to its record.
    void Rewrite(const std::function<void(FormRecord&)>& change) const {
        // The version read from the file is written back with the record, so the form still fits
        // the template. text_ is not renewed: a test that compares the body after a change must
        // run convert again.
        FormVersionBlock version;
        FormRecord record;
        DecodeFormFile(Get("sample.zrg"), version, record);
        change(record);
        Put("sample.zrg", EncodeFormFile(TextOf(version), record));
    }

    // STARTTLS with the tests' certificate, taking user "taro" with password "pass word".
    static SinkOptions SignInSink() {
        const TestCertificates& certs = TestCertificates::Get();
        SinkOptions options;
        options.mode = "starttls";
        // The certificate is for localhost, so the tests using this sink pass sink.named() as the
        // server and the test CA with --ca-file.
        options.certificate = certs.cert("localhost");
        options.key = certs.key("localhost");
        options.user = "taro";
        options.password = "pass word";
        return options;
    }

    // zrgtool started on a terminal of its own, which answers each question as it appears.
    struct OnTerminal {
        std::string shown;  // all the terminal showed
        int status = -1;
        size_t answered = 0;
    };
    OnTerminal SendOnTerminal(const std::vector<std::string>& extra,
                              const std::vector<std::pair<std::string, std::string>>& answers) {
        std::vector<std::string> args = {ZRGTOOL_PATH, "send", At("sample.zrg"), "--template",
                                         tmpl_};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv = Pointers(args);
        std::vector<std::string> env = ToolEnvironment();
        std::vector<char*> envp = Pointers(env);
        OnTerminal result;
        int terminal = -1;
        const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid < 0) return result;
        if (pid == 0) {
            execve(ZRGTOOL_PATH, argv.data(), envp.data());
            _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        size_t seen = 0;  // what was shown before the last question answered
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{terminal, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n <= 0) break;  // the tool has ended
            result.shown.append(buffer, static_cast<size_t>(n));
            if (result.answered < answers.size()) {
                const auto& [question, answer] = answers[result.answered];
                const size_t at = result.shown.find(question, seen);
                if (at != std::string::npos) {
                    seen = at + question.size();
                    EXPECT_EQ(write(terminal, answer.data(), answer.size()),
                              static_cast<ssize_t>(answer.size()));
                    ++result.answered;
                }
            }
        }
        int status = 0;
        waitpid(pid, &status, 0);
        close(terminal);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }

    const std::string tmpl_ = SourcePath("res/form_au.def");
    std::string text_;
};

TEST_F(SendTest, RealServerGetsTheMailTheSendButtonSends) {
    SmtpSinkServer sink;
    RunResult r = Send({"--server", sink.server()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    // What went, one fact a line, naming the form file.
    const size_t id = mails[0].data.find("Message-ID: ") + 12;
    const std::string messageId = mails[0].data.substr(id, mails[0].data.find('\r', id) - id);
    const std::string about = "zrgtool: sample.zrg: ";
    EXPECT_EQ(r.err.substr(0, r.err.find(" replied: ")),
              about + "delivered to author@zovaro.jp\n" + about + "server " + sink.server());
    EXPECT_NE(r.err.find(" replied: 250"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.find('\n', r.err.find(" replied: ")) + 1),
              about + "Message-ID " + messageId + "\n");
    EXPECT_EQ(Send({"--server", sink.server(), "--again", "-q"}).err, "") << "-q says nothing";
    EXPECT_EQ(mails[0].from, "taro@example.jp");
    EXPECT_EQ(mails[0].to, std::vector<std::string>{kSubmissionAddress});
    EXPECT_EQ(SubjectAndBody(mails[0].data),
              "Subject: " + Cp932FromUtf8("作者登録申請") + " \r\n\r\n" + text_ + "\r\n");
    EXPECT_EQ(mails[0].data.rfind("From: taro@example.jp\r\nTo: author@zovaro.jp\r\n", 0), 0u);
}

TEST_F(SendTest, StartTlsWithSignInFromAPasswordFile) {
    const TestCertificates& certs = TestCertificates::Get();
    SmtpSinkServer sink(SignInSink());
    Put("password", "pass word\nsecond line\n");
    RunResult r = Send({"--server", sink.named(), "--security", "starttls", "--user", "taro",
                        "--password-file", "password", "--ca-file", certs.ca()});
    EXPECT_EQ(r.status, 0) << r.err;
    auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(SubjectAndBody(mails[0].data),
              "Subject: " + Cp932FromUtf8("作者登録申請") + " \r\n\r\n" + text_ + "\r\n");

    Put("password", "wrong\n");
    r = Send({"--server", sink.named(), "--security", "starttls", "--user", "taro",
              "--password-file", "password", "--ca-file", certs.ca(), "--again"});
    EXPECT_EQ(r.status, 69);
    EXPECT_NE(r.err.find("パスワードが違います"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(sink.named()), std::string::npos) << r.err;
    EXPECT_EQ(sink.Mails().size(), 1u);
}

// Each delivered mail is kept as the server got it, with its facts; never the password, and
// nothing for a mail that did not go.
TEST_F(SendTest, ADeliveredMailIsKeptInTheSentRecordWithoutThePassword) {
    const TestCertificates& certs = TestCertificates::Get();
    SmtpSinkServer sink(SignInSink());
    Put("password", "pass word\n");
    const std::vector<std::string> signIn = {
        "--server", sink.named(),      "--security", "starttls",  "--user",
        "taro",     "--password-file", "password",   "--ca-file", certs.ca()};
    RunResult r = Send(signIn);
    ASSERT_EQ(r.status, 0) << r.err;
    Put("password", "wrong\n");
    std::vector<std::string> again = signIn;
    again.push_back("--again");
    EXPECT_EQ(Send(again).status, 69);

    const std::vector<SentMail> kept = ListSentMails(UserData() + "/sent");
    ASSERT_EQ(kept.size(), 1u);
    auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(SentMailData(kept[0]), mails[0].data);
    EXPECT_EQ(kept[0].server, sink.named());
    EXPECT_EQ(kept[0].recipient, kSubmissionAddress);
    EXPECT_EQ(kept[0].reply.rfind("250", 0), 0u) << kept[0].reply;
    EXPECT_FALSE(kept[0].changeForm);
    EXPECT_EQ(kept[0].name, Cp932FromUtf8("見本 太郎"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(UserData())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(ReadBytes(entry.path()).find("pass word"), std::string::npos) << entry.path();
    }
}

// Without --password-file the password is asked on the terminal, and the terminal does not
// show it.
TEST_F(SendTest, PasswordAskedOnTheTerminalWithoutEcho) {
    const TestCertificates& certs = TestCertificates::Get();
    SmtpSinkServer sink(SignInSink());
    const OnTerminal run =
        SendOnTerminal({"--server", sink.named(), "--security", "starttls", "--user", "taro",
                        "--ca-file", certs.ca()},
                       {{"zrgtool: password for taro at " + sink.named() + ": ", "pass word\n"}});
    EXPECT_EQ(run.answered, 1u) << run.shown;
    EXPECT_EQ(run.status, 0) << run.shown;
    EXPECT_EQ(run.shown.find("pass word"), std::string::npos) << run.shown;
    EXPECT_EQ(sink.Mails().size(), 1u);
}

// A text the sent record shows delivered to the same address is sent again only when asked
// for: y on the terminal, or --again; without a terminal it is refused.
TEST_F(SendTest, TheSameTextAgainIsSentOnlyWhenThePersonSaysSo) {
    SmtpSinkServer sink;
    ASSERT_EQ(Send({"--server", sink.server(), "-q"}).status, 0);

    RunResult refused = Send({"--server", sink.server()});
    EXPECT_EQ(refused.status, 64);
    EXPECT_EQ(
        refused.err.rfind("zrgtool: sample.zrg: this text was sent to author@zovaro.jp on ", 0), 0u)
        << refused.err;
    EXPECT_NE(refused.err.find("zrgtool: sample.zrg: not sent again: there is no terminal"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(sink.Mails().size(), 1u);

    const struct {
        const char* answer;
        int status;
        size_t mails;
    } cases[] = {{"\n", 64, 1}, {"n\n", 64, 1}, {"y\n", 0, 2}};
    for (const auto& c : cases) {
        const OnTerminal run =
            SendOnTerminal({"--server", sink.server()}, {{"send it again? [y/N] ", c.answer}});
        EXPECT_EQ(run.answered, 1u) << run.shown;
        EXPECT_EQ(run.status, c.status) << c.answer << run.shown;
        EXPECT_EQ(sink.Mails().size(), c.mails) << c.answer;
    }
    EXPECT_EQ(Send({"--server", sink.server(), "--again"}).status, 0);
    EXPECT_EQ(sink.Mails().size(), 3u);
}

TEST_F(SendTest, NothingIsSentWhenATextCannotBeRead) {
    ScriptedSmtpServer server;
    Put("password", "secret\n");
    RunResult noPassword =
        Send({"--server", server.server(), "--user", "taro", "--password-file", "no-such-file"});
    EXPECT_EQ(noPassword.status, 74) << noPassword.err;
    // Built without Send, which would name the good template. Here the template is a folder, which
    // cannot be read as a file.
    std::vector<std::string> args = {"send",  "sample.zrg", "--template",
                                     At("."), "--server",   server.server()};
    RunResult folderTemplate = Run(args);
    EXPECT_NE(folderTemplate.status, 0) << folderTemplate.err;
    // Neither run even connected, so both texts are read before the tool turns to the server.
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(SendTest, ChangeFormGetsTheChangeSubjectAndPortOptionWins) {
    Rewrite([](FormRecord& r) {
        r.kind = FormKind::Change;
        StoreText(r.authorNumber, "12345");
    });
    // text_ comes from the form before the change, so the expected body has to be made anew.
    RunResult converted = Run({"convert", "sample.zrg", "--template", tmpl_});
    ASSERT_EQ(converted.status, 0) << converted.err;
    SmtpSinkServer sink;
    // Port 1 would be refused; --port replaces it.
    RunResult r = Send({"--server", "127.0.0.1:1", "--port", std::to_string(sink.port())});
    EXPECT_EQ(r.status, 0) << r.err;
    auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(SubjectAndBody(mails[0].data),
              "Subject: " + Cp932FromUtf8("作者変更申請") + " \r\n\r\n" + converted.out + "\r\n");
}

TEST_F(SendTest, EhloCarriesTheServersAddress) {
    ScriptedSmtpServer server;
    RunResult r = Send({"--server", server.server()});
    EXPECT_EQ(r.status, 0) << r.err;
    // MAIL follows EHLO directly: with no --user and no --security there is neither a sign-in nor
    // STARTTLS between them.
    EXPECT_EQ(server.Transcript().rfind("EHLO [127.0.0.1]\r\nMAIL FROM:<taro@example.jp>\r\n", 0),
              0u);
}

TEST_F(SendTest, RefusalExits69WithTheServersWords) {
    SmtpScript script;
    script.replies["RCPT"] = {"550 5.1.1 no such mailbox\r\n"};
    ScriptedSmtpServer server(script);
    RunResult r = Send({"--server", server.server()});
    EXPECT_EQ(r.status, 69);
    EXPECT_EQ(r.err, "zrgtool: sample.zrg: not sent: ﾒｰﾙｻｰﾊﾞｰ「" + server.server() +
                         "」が送信を拒否しました。\n"
                         "zrgtool: sample.zrg: サーバーの応答: 550 5.1.1 no such mailbox\n");
    EXPECT_EQ(server.Transcript().find("DATA"), std::string::npos);
}

TEST_F(SendTest, SilentServerGivesUpAfterTheTimeout) {
    SmtpScript script;
    // The server stays silent from the start, so the tool waits for a greeting until its 0.3
    // seconds are over.
    script.silentAt = kGreeting;
    ScriptedSmtpServer server(script);
    RunResult r = Send({"--server", server.server(), "--timeout", "0.3"});
    EXPECT_EQ(r.status, 69);
    EXPECT_NE(r.err.find("時間内に応答がありませんでした"), std::string::npos) << r.err;
}

TEST_F(SendTest, UnreachableServersExit69) {
    uint16_t closedPort;
    {
        // Takes a port and gives it up again at the end of the block, so that nothing should
        // listen there when the tool connects.
        ScriptedSmtpServer closed;
        closedPort = closed.port();
    }
    // Names under .invalid are reserved and never resolve. The last one carries a line break and
    // an SMTP command, and must be turned down as a malformed server name.
    const std::pair<std::string, std::string> cases[] = {
        {"no-such-host.invalid", "が見つかりません"},
        {"127.0.0.1:" + std::to_string(closedPort), "に接続できませんでした"},
        {"127.0.0.1:2525\r\nQUIT", "が正しくありません"},
    };
    for (const auto& [server, message] : cases) {
        RunResult r = Send({"--server", server});
        EXPECT_EQ(r.status, 69) << server;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        // Matters for the last case: the message must not repeat the carriage return from the
        // server name.
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    }
}

TEST_F(SendTest, FormThatFailsValidationIsNotSent) {
    Rewrite([](FormRecord& r) { StoreText(r.phone, ""); });
    ScriptedSmtpServer server;
    RunResult r = Send({"--server", server.server()});
    // A form that breaks the rules gives 1, apart from the 69 of a failed delivery.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("電話番号"), std::string::npos) << r.err;  // UTF-8 on the terminal
    EXPECT_EQ(server.Transcript(), "");
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(SendTest, WithoutATemplateNothingIsSent) {
    // Saved under an empty version, the form passes the version rule with no template at all.
    FormVersionBlock version;
    FormRecord record;
    DecodeFormFile(Get("sample.zrg"), version, record);
    Put("blank.zrg", EncodeFormFile("", record));
    ScriptedSmtpServer server;
    // Run rather than Send, which would add the template.
    RunResult r = Run({"send", "blank.zrg", "--server", server.server()});
    EXPECT_EQ(r.status, 74);
    EXPECT_NE(r.err.find("no template"), std::string::npos) << r.err;
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(SendTest, ATemplateWithoutTheFormsHeadersIsNotSent) {
    // The sample template's title line, as a template cut short after it would hold.
    const std::string sample = ReadBytes(tmpl_);
    // The + 1 keeps the line end, so the title line is whole.
    Put("title.def", sample.substr(0, sample.find('\n') + 1));
    ScriptedSmtpServer server;
    RunResult r =
        Run({"send", "sample.zrg", "--template", "title.def", "--server", server.server()});
    // The template can be read but is of no use, hence 65 and not the 74 given when there is none.
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.err,
              "zrgtool: title.def: the template holds none of the form's headers, so there is no "
              "submission text; nothing sent\n");
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(SendTest, UsageErrors) {
    // The first row has no --server at all. Ports 0 and 65536 lie just outside the valid 1 to
    // 65535, and "25x" shows that the whole word must be a number. A timeout must be above zero.
    const std::vector<std::string> cases[] = {
        {},
        {"--server", ""},
        {"--server", "h", "--port", "0"},
        {"--server", "h", "--port", "65536"},
        {"--server", "h", "--port", "25x"},
        {"--server", "h", "--timeout", "0"},
        {"--server", "h", "--timeout", "-1"},
        {"--server", "h", "--timeout", "soon"},
        {"--server", "h", "--utf8"},
        {"--server", "h", "--security", "ssl"},
        {"--server", "h", "--password-file", "f"},  // without --user
        {"--server", "h", "--user", "taro"},        // no password file and no terminal
    };
    for (const auto& extra : cases) {
        RunResult r = Send(extra);
        // back() must not be called on the empty first row.
        EXPECT_EQ(r.status, 64) << (extra.empty() ? "" : extra.back());
        EXPECT_NE(r.err.find("usage: zrgtool send"), std::string::npos) << r.err;
    }
    // Help that was asked for goes to standard output with status 0, while a wrong command gets
    // the usage on stderr.
    RunResult help = Run({"send", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--server HOST[:PORT]"), std::string::npos);
}

}  // namespace
}  // namespace quendal::testing
