// Sending with OAuth 2.0 from the confirmation window, offscreen: the sign-in window, the
// stand-in browser, the scripted provider and aiosmtpd taking its tokens, the refresh token in
// the keyring of the private D-Bus session; and no token in any file of the home folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "mail/mail_server_setting.h"
#include "mail/settings_file.h"
#include "scripted_prompts.h"
#include "tests/support/fake_oauth_provider.h"
#include "tests/support/smtp_sink_server.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/submission_mail_of.h"
#include "ui/confirm_dialog.h"
#include "ui/mail_send.h"
#include "ui/password_keyring.h"
#include "ui/sign_in_dialog.h"

namespace quendal {
namespace {

using namespace std::chrono_literals;
using testing::FakeOAuthProvider;
using testing::ScriptedPrompts;
using testing::SmtpSinkServer;
using testing::StandInBrowser;

// Presses Send in a real confirmation window and checks when a sign-in window comes up, what the
// keyring holds afterwards and what the mail sink received. The provider, the sink and the browser
// are doubles owned by the fixture, while session sign-ins, the time limit and the keyring outlive
// a test, so these are reset or seeded first. The click returns once the send has ended, so a
// watcher has to be started before it and works from a timer inside the nested event loop.
struct SignInSeen {
    int windows = 0;
    QString text;
    QString address;
};

// Looks at each sign-in window that comes up, and does `act` with it once.
void WatchSignIn(std::shared_ptr<SignInSeen> seen, std::function<void(SignInDialog*)> act) {
    testing::AnswerNext<SignInDialog>([seen, act](SignInDialog& window) {
        // The address comes from the sign-in's own thread, a moment after the window.
        QObject::connect(
            &window, &SignInDialog::addressShown, &window,
            [seen, act, &window] {
                ++seen->windows;
                seen->text = window.textLabel()->text();
                seen->address = window.addressEdit()->text();
                if (act) act(&window);
            },
            Qt::SingleShotConnection);
    });
}

class KeyringOAuth : public ::testing::Test {
  protected:
    KeyringOAuth()
        : sink(testing::BearerSinkOptions(provider, "xoauth2,oauthbearer", "taro@example.jp")) {
        // A sign-in kept in memory by an earlier test would hide the window; the time limit is set
        // again because one test lowers it to 500 ms.
        ForgetSessionSignIns();
        SetSignInTimeLimit(30s);
        const OAuthProvider p = provider.Provider();
        MailSettings settings;
        settings.server = "localhost:" + std::to_string(sink.port());
        settings.security = "starttls";
        settings.user = "taro@example.jp";
        settings.caFile = testing::TestCertificates::Get().ca();
        settings.signIn = "oauth";
        settings.oauthProvider = "other";
        settings.oauthClientId = p.clientId;
        settings.oauthAuthUrl = p.authorizationUrl;
        settings.oauthTokenUrl = p.tokenUrl;
        settings.oauthScope = p.scope;
        EXPECT_NO_THROW(WriteMailSettings(ini, settings));
        prompts.onOpenUrl = [this](const QString& url) {
            browser = std::make_unique<StandInBrowser>(url.toStdString());
        };
    }
    ~KeyringOAuth() override { ForgetSessionSignIns(); }

    QString Send() {
        ConfirmDialog dialog(lines, testing::MailOf(lines, "taro@example.jp"), SettingsFile(ini));
        dialog.show();
        prompts.messages.clear();
        prompts.messageAnswers.push_back(MessageResult::Ok);
        QTest::mouseClick(dialog.sendButton(), Qt::LeftButton);
        return prompts.messages.empty() ? QString() : prompts.messages.back().text;
    }
    KeyringLookup Stored() const {
        return PasswordKeyring::ForRefreshTokens().Lookup(QStringLiteral("localhost"),
                                                          QStringLiteral("taro@example.jp"));
    }

    // Declared ahead of sink because members are built in this order and the sink's options are
    // made from provider; ini needs folder in the same way.
    FakeOAuthProvider provider;
    testing::TempFolder folder;
    std::string ini = folder / "quendal.ini";
    SubmissionLines lines = {"A"};
    SmtpSinkServer sink;
    ScriptedPrompts prompts;
    std::unique_ptr<StandInBrowser> browser;
};

TEST_F(KeyringOAuth, SignsInOnceKeepsTheRefreshTokenAndTheNextSessionAsksNothing) {
    PasswordKeyring::ForRefreshTokens().Forget(QStringLiteral("localhost"),
                                               QStringLiteral("taro@example.jp"));
    auto seen = std::make_shared<SignInSeen>();
    WatchSignIn(seen, nullptr);
    EXPECT_EQ(Send(), QStringLiteral("送信が完了しました。"));
    EXPECT_EQ(seen->windows, 1);
    EXPECT_TRUE(seen->text.startsWith(QStringLiteral("ブラウザでサインインしてください…")))
        << seen->text.toStdString();
    ASSERT_EQ(prompts.urls.size(), 1u);
    EXPECT_EQ(seen->address, prompts.urls[0]);
    ASSERT_EQ(provider.RefreshTokens().size(), 1u);
    EXPECT_EQ(Stored().answer, KeyringAnswer::Found);
    EXPECT_EQ(Stored().password.toStdString(), provider.RefreshTokens()[0]);

    // The same session: the access token in memory serves.
    EXPECT_EQ(Send(), QStringLiteral("送信が完了しました。"));
    // A new session: the keyring's refresh token gets a new access token, no window.
    ForgetSessionSignIns();
    EXPECT_EQ(Send(), QStringLiteral("送信が完了しました。"));
    // The count covers three sends: browser sign-in, access token from memory, refresh token from
    // the keyring.
    EXPECT_EQ(prompts.urls.size(), 1u) << "signed in once only";
    EXPECT_EQ(provider.Requests().back(), "token refresh_token ok");
    EXPECT_EQ(sink.Mails().size(), 3u);
    EXPECT_EQ(sink.SignIns(), std::vector<std::string>(3, "OAUTHBEARER taro@example.jp ok"));

    // Not one token in the ini or in any other file of the home folder (the keyring's own
    // file among them), nor in what the person was shown.
    std::vector<std::string> secrets = provider.AccessTokens();
    for (const std::string& t : provider.RefreshTokens()) secrets.push_back(t);
    for (const std::string& secret : secrets) {
        EXPECT_FALSE(seen->address.contains(QString::fromStdString(secret)));
        for (const auto& m : prompts.messages) {
            EXPECT_FALSE(m.text.contains(QString::fromStdString(secret)));
        }
        for (const std::string& root : {folder.path(), std::string(std::getenv("HOME"))}) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                if (!entry.is_regular_file()) continue;
                EXPECT_EQ(testing::ReadBytes(entry.path()).find(secret), std::string::npos)
                    << "a token in " << entry.path();
            }
        }
    }
}

TEST_F(KeyringOAuth, ARefreshTokenTheProviderNoLongerTakesMeansSigningInAgain) {
    // Seeds the very entry the window looks up while session memory is empty, so the send has to
    // begin from this token.
    ASSERT_TRUE(PasswordKeyring::ForRefreshTokens().Store(
        QStringLiteral("localhost"), QStringLiteral("taro@example.jp"), QStringLiteral("rt-old")));
    auto seen = std::make_shared<SignInSeen>();
    WatchSignIn(seen, nullptr);
    EXPECT_EQ(Send(), QStringLiteral("送信が完了しました。"));
    EXPECT_EQ(seen->windows, 1);
    EXPECT_EQ(provider.Requests().front(), "token refresh_token ok")
        << "the kept token was tried first";
    // A single token, issued by the new sign-in; rt-old is not in the provider's list.
    ASSERT_EQ(provider.RefreshTokens().size(), 1u);
    EXPECT_EQ(Stored().password.toStdString(), provider.RefreshTokens()[0]) << "replaced";
    EXPECT_EQ(sink.Mails().size(), 1u);
}

TEST_F(KeyringOAuth, ARefusedRefreshTokenIsForgottenThoughThePersonDoesNotSignInAgain) {
    ASSERT_TRUE(PasswordKeyring::ForRefreshTokens().Store(
        QStringLiteral("localhost"), QStringLiteral("taro@example.jp"), QStringLiteral("rt-old")));
    prompts.onOpenUrl = nullptr;
    auto seen = std::make_shared<SignInSeen>();
    WatchSignIn(seen, [](SignInDialog* window) {
        QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(Send(), QStringLiteral("送信を中止しました。ﾒｰﾙは送信されていません。"));
    EXPECT_EQ(seen->windows, 1);
    EXPECT_EQ(Stored().answer, KeyringAnswer::NotFound);
    EXPECT_TRUE(sink.Mails().empty());
}

TEST_F(KeyringOAuth, APlainRouteIsRefusedBeforeTheBrowserOpens) {
    for (const char* security : {"none", ""}) {
        MailSettings settings = ReadMailSettings(ini);
        settings.security = security;
        ASSERT_NO_THROW(WriteMailSettings(ini, settings));
        const QString text = Send();
        EXPECT_TRUE(text.contains(QStringLiteral("「STARTTLS」(ポート587)"))) << text.toStdString();
        EXPECT_TRUE(prompts.urls.empty()) << security;
        EXPECT_TRUE(provider.Requests().empty()) << security;
        EXPECT_TRUE(sink.SignIns().empty()) << security;
    }
}

TEST_F(KeyringOAuth, CancelOrTheTimeLimitAtTheSignInSendsAndKeepsNothing) {
    PasswordKeyring::ForRefreshTokens().Forget(QStringLiteral("localhost"),
                                               QStringLiteral("taro@example.jp"));
    prompts.onOpenUrl = nullptr;  // the person never signs in
    auto seen = std::make_shared<SignInSeen>();
    WatchSignIn(seen, [](SignInDialog* window) {
        QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(Send(), QStringLiteral("送信を中止しました。ﾒｰﾙは送信されていません。"));
    EXPECT_EQ(seen->windows, 1);

    SetSignInTimeLimit(500ms);
    EXPECT_TRUE(Send().contains(QStringLiteral("時間内に終わりませんでした")));

    // No browser at all: the window says to open the address by hand.
    prompts.urlOpens = false;
    seen = std::make_shared<SignInSeen>();
    WatchSignIn(seen, nullptr);
    EXPECT_TRUE(Send().contains(QStringLiteral("時間内に終わりませんでした")));
    EXPECT_TRUE(seen->text.contains(QStringLiteral("ブラウザを開けませんでした")));
    EXPECT_TRUE(seen->address.startsWith(QStringLiteral("https://localhost:")));

    EXPECT_EQ(Stored().answer, KeyringAnswer::NotFound);
    EXPECT_TRUE(sink.Mails().empty());
    EXPECT_TRUE(sink.SignIns().empty());
}

// Without a keyring the sign-in serves this session only, and the person is told so.
using KeyringAbsentOAuth = KeyringOAuth;

// The alias gives the suite a name of its own for test filters, while the set-up stays that of
// KeyringOAuth.
TEST_F(KeyringAbsentOAuth, TheSignInServesTheSessionAndThePersonIsToldItIsNotKept) {
    const QString sent = Send();
    EXPECT_TRUE(sent.startsWith(QStringLiteral("送信が完了しました。"))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("ｻｲﾝｲﾝはｷｰﾘﾝｸﾞに保存できませんでした。")));
    // The exact match shows the notice is gone: the access token in memory serves, so there is no
    // new refresh token to store.
    EXPECT_EQ(Send(), QStringLiteral("送信が完了しました。")) << "nothing new to keep";
    EXPECT_EQ(prompts.urls.size(), 1u);
    EXPECT_EQ(sink.Mails().size(), 2u);
}

}  // namespace
}  // namespace quendal
