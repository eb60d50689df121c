// The keyring as the windows meet it, in a private D-Bus session that with_keyring.sh sets up:
// an unlocked gnome-keyring, none at all, one that never answers, or one that asks through
// its own prompt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "mail/mail_server_setting.h"
#include "scripted_prompts.h"
#include "tests/support/smtp_sink_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"
#include "tests/ui/submission_mail_of.h"
#include "ui/confirm_dialog.h"
#include "ui/mail_send.h"
#include "ui/password_dialog.h"
#include "ui/password_keyring.h"

namespace quendal {
namespace {

using testing::AnswerNext;
using testing::ScriptedPrompts;

// Checks password keeping with a keyring that works, one that is absent and one that does not
// answer in time. Some tests call PasswordKeyring directly, others go through ObtainPassword,
// which tries the keyring before it asks the person, and KeyringSend goes through the confirmation
// window to an SMTP sink. Prompts are answered from ScriptedPrompts or, in the real dialog, by a
// timer that must be started before the blocking call. Entries can outlive a test, so tests use
// separate server names or forget the entry first.
struct PromptSeen {
    bool shown = false;
    bool boxVisible = false;
};

TEST(KeyringUnlocked, KeepsFindsAndForgetsAPasswordByServerAndUser) {
    const PasswordKeyring keyring;
    const QString server = QStringLiteral("smtp.example.jp");
    // Space, colon, slash, umlaut and kana have to come back unchanged, so any encoding on the way
    // must be undone exactly.
    const QString password = QStringLiteral("pa ss:wörd/パス");
    EXPECT_EQ(keyring.Lookup(server, QStringLiteral("taro")).answer, KeyringAnswer::NotFound);
    ASSERT_TRUE(keyring.Store(server, QStringLiteral("taro"), password));

    const KeyringLookup found = keyring.Lookup(server, QStringLiteral("taro"));
    EXPECT_EQ(found.answer, KeyringAnswer::Found);
    EXPECT_EQ(found.password, password);
    // Another user on the same server, the same user on another server: each its own entry.
    EXPECT_EQ(keyring.Lookup(server, QStringLiteral("hanako")).answer, KeyringAnswer::NotFound);
    EXPECT_EQ(keyring.Lookup(QStringLiteral("mail.example.jp"), QStringLiteral("taro")).answer,
              KeyringAnswer::NotFound);

    // A second Store under the same server and user replaces the first: Lookup gives "second", and
    // a single Forget leaves nothing behind.
    ASSERT_TRUE(keyring.Store(server, QStringLiteral("taro"), QStringLiteral("second")));
    EXPECT_EQ(keyring.Lookup(server, QStringLiteral("taro")).password, QStringLiteral("second"));
    EXPECT_TRUE(keyring.Forget(server, QStringLiteral("taro")));
    EXPECT_EQ(keyring.Lookup(server, QStringLiteral("taro")).answer, KeyringAnswer::NotFound);
    EXPECT_TRUE(keyring.Forget(server, QStringLiteral("taro"))) << "nothing left is no failure";
}

TEST(KeyringUnlocked, AStoredPasswordIsUsedWithoutAsking) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(PasswordKeyring().Store(QStringLiteral("stored.example.jp:587"),
                                        QStringLiteral("taro"), QStringLiteral("kept")));
    const std::optional<MailPassword> password =
        ObtainPassword(nullptr, QStringLiteral("stored.example.jp"), 587, QStringLiteral("taro"));
    ASSERT_TRUE(password);
    EXPECT_EQ(password->password, QStringLiteral("kept"));
    EXPECT_TRUE(password->fromKeyring);
    EXPECT_FALSE(password->save);
    EXPECT_TRUE(prompts.passwordPrompts.empty());
}

TEST(KeyringUnlocked, WithNothingStoredThePromptOffersToKeepIt) {
    auto shown = std::make_shared<PromptSeen>();
    AnswerNext<PasswordDialog>([shown](PasswordDialog& prompt) {
        shown->shown = true;
        shown->boxVisible = prompt.saveCheck()->isVisible();
        EXPECT_EQ(prompt.saveCheck()->text(), QStringLiteral("ﾊﾟｽﾜｰﾄﾞを保存する"));
        EXPECT_FALSE(prompt.saveCheck()->isChecked());
        QTest::keyClicks(prompt.passwordEdit(), QStringLiteral("typed"));
        QTest::mouseClick(prompt.saveCheck(), Qt::LeftButton);
        QTest::mouseClick(prompt.okButton(), Qt::LeftButton);
    });
    const std::optional<MailPassword> password =
        ObtainPassword(nullptr, QStringLiteral("new.example.jp"), 587, QStringLiteral("taro"));
    EXPECT_TRUE(shown->shown);
    EXPECT_TRUE(shown->boxVisible);
    ASSERT_TRUE(password);
    EXPECT_EQ(password->password, QStringLiteral("typed"));
    EXPECT_TRUE(password->save);
    EXPECT_FALSE(password->fromKeyring);
    // Nothing is kept before the password has worked.
    EXPECT_EQ(PasswordKeyring()
                  .Lookup(QStringLiteral("new.example.jp:587"), QStringLiteral("taro"))
                  .answer,
              KeyringAnswer::NotFound);
}

// Two servers on one host keep a password each; an entry kept by host alone, as before, is
// found for any port of that host and from then on kept under the port it served.
TEST(KeyringUnlocked, APasswordIsKeptPerPortAndAnEntryByHostAloneMovesOnItsUse) {
    ScriptedPrompts prompts;
    const PasswordKeyring keyring;
    const QString host = QStringLiteral("ports.example.jp");
    ASSERT_TRUE(keyring.Store(MailPasswordServer(host, 465), QStringLiteral("taro"),
                              QStringLiteral("tls")));
    ASSERT_TRUE(keyring.Store(host, QStringLiteral("taro"), QStringLiteral("by host")));

    const struct {
        uint16_t port;
        const char* password;
    } cases[] = {{465, "tls"}, {587, "by host"}};
    for (const auto& c : cases) {
        const std::optional<MailPassword> password =
            ObtainPassword(nullptr, host, c.port, QStringLiteral("taro"));
        ASSERT_TRUE(password) << c.port;
        EXPECT_EQ(password->password, QString::fromUtf8(c.password)) << c.port;
        EXPECT_TRUE(password->fromKeyring);
    }
    EXPECT_TRUE(prompts.passwordPrompts.empty());
    EXPECT_EQ(keyring.Lookup(MailPasswordServer(host, 587), QStringLiteral("taro")).password,
              QStringLiteral("by host"));
    EXPECT_EQ(keyring.Lookup(host, QStringLiteral("taro")).answer, KeyringAnswer::NotFound)
        << "the entry moved, not copied";
    EXPECT_EQ(MailPasswordServer(QStringLiteral("fd00::1"), 25), QStringLiteral("[fd00::1]:25"));
    keyring.Forget(MailPasswordServer(host, 465), QStringLiteral("taro"));
    keyring.Forget(MailPasswordServer(host, 587), QStringLiteral("taro"));
}

// The whole road through the confirmation window, to a server that wants sign-in.
class KeyringSend : public ::testing::Test {
  protected:
    KeyringSend() : sink(Options()) {
        MailSettings settings;
        settings.server = "localhost:" + std::to_string(sink.port());
        settings.security = "starttls";
        settings.user = "taro";
        settings.caFile = testing::TestCertificates::Get().ca();
        EXPECT_NO_THROW(WriteMailSettings(ini, settings));
    }
    static testing::SmtpSinkServer::Options Options() {
        testing::SmtpSinkServer::Options options;
        options.mode = "starttls";
        options.certificate = testing::TestCertificates::Get().cert("localhost");
        options.key = testing::TestCertificates::Get().key("localhost");
        options.user = "taro";
        options.password = "correct horse";
        return options;
    }
    // Send pressed once; the box's text.
    QString Send() {
        ConfirmDialog dialog(lines, testing::MailOf(lines), SettingsFile(ini));
        dialog.show();
        prompts.messages.clear();
        prompts.messageAnswers.push_back(MessageResult::Ok);
        QTest::mouseClick(dialog.sendButton(), Qt::LeftButton);
        return prompts.messages.empty() ? QString() : prompts.messages.back().text;
    }
    KeyringLookup Stored() const {
        return PasswordKeyring().Lookup(
            MailPasswordServer(QStringLiteral("localhost"), sink.port()), QStringLiteral("taro"));
    }

    testing::TempFolder folder;
    std::string ini = folder / "quendal.ini";
    SubmissionLines lines = {"A"};
    testing::SmtpSinkServer sink;
    ScriptedPrompts prompts;
};

TEST_F(KeyringSend, APasswordThatWorkedIsKeptWhenAskedAndTheNextSendAsksNothing) {
    ASSERT_TRUE(PasswordKeyring().Forget(
        MailPasswordServer(QStringLiteral("localhost"), sink.port()), QStringLiteral("taro")));
    prompts.passwordAnswers.push_back(PasswordAnswer{QStringLiteral("correct horse"), true});
    EXPECT_EQ(Send(), QStringLiteral("送信が完了しました。"));
    ASSERT_EQ(prompts.passwordPrompts.size(), 1u);
    EXPECT_TRUE(prompts.passwordPrompts[0].offerSave);
    EXPECT_EQ(Stored().password, QStringLiteral("correct horse"));

    EXPECT_EQ(Send(), QStringLiteral("送信が完了しました。"));
    EXPECT_EQ(prompts.passwordPrompts.size(), 1u) << "the kept password serves";
    EXPECT_EQ(sink.Mails().size(), 2u);
}

TEST_F(KeyringSend, AWrongPasswordIsNotKeptAndAStoredOneTheServerRefusesIsForgotten) {
    ASSERT_TRUE(PasswordKeyring().Forget(
        MailPasswordServer(QStringLiteral("localhost"), sink.port()), QStringLiteral("taro")));
    prompts.passwordAnswers.push_back(PasswordAnswer{QStringLiteral("wrong"), true});
    EXPECT_TRUE(Send().contains(QStringLiteral("パスワードが違います")));
    EXPECT_EQ(Stored().answer, KeyringAnswer::NotFound);

    // A password changed at the provider since it was kept.
    ASSERT_TRUE(
        PasswordKeyring().Store(MailPasswordServer(QStringLiteral("localhost"), sink.port()),
                                QStringLiteral("taro"), QStringLiteral("old")));
    EXPECT_TRUE(Send().contains(QStringLiteral("パスワードが違います")));
    EXPECT_EQ(prompts.passwordPrompts.size(), 1u) << "the kept one was tried without asking";
    EXPECT_EQ(Stored().answer, KeyringAnswer::NotFound);
    EXPECT_TRUE(sink.Mails().empty());
    prompts.ExpectAllAnswersUsed();
}

// No keyring on the bus, or no bus: the person is asked, and keeping is not offered.
TEST(KeyringAbsent, NothingIsFoundOrKeptAndThePromptOffersNoBox) {
    const PasswordKeyring keyring;
    EXPECT_EQ(keyring.Lookup(QStringLiteral("smtp.example.jp"), QStringLiteral("taro")).answer,
              KeyringAnswer::Unavailable);
    EXPECT_FALSE(keyring.Store(QStringLiteral("smtp.example.jp"), QStringLiteral("taro"),
                               QStringLiteral("x")));
    EXPECT_FALSE(keyring.Forget(QStringLiteral("smtp.example.jp"), QStringLiteral("taro")));

    auto shown = std::make_shared<PromptSeen>();
    AnswerNext<PasswordDialog>([shown](PasswordDialog& prompt) {
        shown->shown = true;
        shown->boxVisible = prompt.saveCheck()->isVisible();
        QTest::keyClicks(prompt.passwordEdit(), QStringLiteral("typed"));
        QTest::mouseClick(prompt.okButton(), Qt::LeftButton);
    });
    const std::optional<MailPassword> password =
        ObtainPassword(nullptr, QStringLiteral("smtp.example.jp"), 587, QStringLiteral("taro"));
    EXPECT_TRUE(shown->shown);
    EXPECT_FALSE(shown->boxVisible);
    ASSERT_TRUE(password);
    EXPECT_EQ(password->password, QStringLiteral("typed"));
    EXPECT_FALSE(password->save);
}

// A keyring that holds its name on the bus and never answers costs its time limit, no more.
TEST(KeyringStalled, TheLimitEndsEveryCallAndThePersonIsAsked) {
    PasswordKeyring::SetDefaultTimeout(std::chrono::milliseconds(300));
    const PasswordKeyring keyring;
    EXPECT_EQ(keyring.Lookup(QStringLiteral("smtp.example.jp"), QStringLiteral("taro")).answer,
              KeyringAnswer::Unavailable);
    EXPECT_FALSE(keyring.Store(QStringLiteral("smtp.example.jp"), QStringLiteral("taro"),
                               QStringLiteral("x")));

    ScriptedPrompts prompts;
    prompts.passwordAnswers.push_back(PasswordAnswer{QStringLiteral("typed"), false});
    const std::optional<MailPassword> password =
        ObtainPassword(nullptr, QStringLiteral("smtp.example.jp"), 587, QStringLiteral("taro"));
    ASSERT_EQ(prompts.passwordPrompts.size(), 1u);
    EXPECT_FALSE(prompts.passwordPrompts[0].offerSave);
    EXPECT_EQ(prompts.passwordPrompts[0].server, QStringLiteral("smtp.example.jp"));
    EXPECT_EQ(prompts.passwordPrompts[0].user, QStringLiteral("taro"));
    ASSERT_TRUE(password);
    EXPECT_EQ(password->password, QStringLiteral("typed"));
    prompts.ExpectAllAnswersUsed();
}

// Answers the keyring's own prompt (gcr-prompter's window) a second after it is up: `keys` are
// the xdotool commands that type the answer.
class PromptAnswer {
  public:
    explicit PromptAnswer(const QString& keys) {
        process_.start(QStringLiteral("sh"),
                       {QStringLiteral("-c"),
                        QStringLiteral("until w=$(xdotool search --onlyvisible --name Keyring "
                                       "| head -n 1) && [ -n \"$w\" ]; do sleep 0.1; done; "
                                       "sleep 1 && xdotool windowfocus \"$w\" && ") +
                            keys});
    }
    ~PromptAnswer() {
        if (!Ended()) process_.kill();
        process_.waitForFinished();
    }
    bool Answered() {
        return Ended() && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

  private:
    bool Ended() {
        return process_.state() == QProcess::NotRunning || process_.waitForFinished(10000);
    }

    QProcess process_;
};

// Locks the default keyring, so that the next password kept makes the keyring ask to unlock.
void LockTheKeyring() {
    QDBusMessage alias = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    alias.setArguments({QStringLiteral("default")});
    const QDBusMessage found = QDBusConnection::sessionBus().call(alias);
    ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage);
    const QString path = found.arguments().value(0).value<QDBusObjectPath>().path();
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                 QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                 QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                 QStringLiteral("['%1']").arg(path)});
    ASSERT_TRUE(gdbus.waitForFinished(10000));
    ASSERT_EQ(gdbus.exitCode(), 0) << gdbus.readAllStandardError().toStdString();
}

// The keyring's own prompt (to unlock the locked keyring before it takes a password) is
// waited for past the time limit: answered, the password is kept; cancelled there, it is not,
// and that is known at once.
TEST(KeyringPrompting, TheKeyringsOwnPromptIsWaitedForUntilAnsweredOrCancelled) {
    PasswordKeyring::SetDefaultTimeout(std::chrono::milliseconds(300));
    const PasswordKeyring keyring;
    const QString server = QStringLiteral("smtp.example.jp:587");
    LockTheKeyring();
    {
        PromptAnswer answer(
            QStringLiteral("xdotool type --delay 50 quendal && xdotool key Return"));
        QElapsedTimer took;
        took.start();
        EXPECT_TRUE(keyring.Store(server, QStringLiteral("taro"), QStringLiteral("kept")));
        EXPECT_GT(took.elapsed(), 1000) << "the prompt was up a second before it was answered";
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(keyring.Lookup(server, QStringLiteral("taro")).password, QStringLiteral("kept"));

    LockTheKeyring();
    {
        PromptAnswer answer(QStringLiteral("xdotool key Escape"));
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(keyring.Store(server, QStringLiteral("taro"), QStringLiteral("other")));
        EXPECT_LT(took.elapsed(), 8000);
        EXPECT_TRUE(answer.Answered());
    }
}

}  // namespace
}  // namespace quendal

int main(int argc, char** argv) {
    // Outside with_keyring.sh these tests would reach the desktop's own keyring.
    if (!std::getenv("QUENDAL_KEYRING_MODE")) {
        std::fprintf(stderr, "run me through tests/ui/keyring/with_keyring.sh\n");
        // 2 tells this apart from the 1 that RUN_ALL_TESTS returns when a test fails.
        return 2;
    }
    // Has to come before QApplication, which picks its platform plugin when built; a value set by
    // the caller is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The windows under test need a QApplication, so it is built before the tests run and outlives
    // them.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
