#include "ui/mail_settings_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <vector>

#include "mail/mail_server_setting.h"
#include "menu_action.h"
#include "platform/cp932.h"
#include "scripted_prompts.h"
#include "tests/support/temp_folder.h"
#include "ui/form_window.h"
#include "ui/mail_server_dialog.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;
using testing::AnswerNext;
using testing::MenuAction;
using testing::ReadBytes;
using testing::ScriptedPrompts;
using testing::TempFolder;
using testing::WriteBytes;

class MailSettingsTest : public ::testing::Test {
  protected:
    // The window over an ini holding `iniText` (no file when empty), shown and active.
    std::unique_ptr<MailSettingsDialog> Open(const std::string& iniText = {}) {
        if (!iniText.empty()) WriteBytes(ini, iniText);
        auto dialog = std::make_unique<MailSettingsDialog>(SettingsFile(ini));
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

    // The list as a person works it: focus, then the arrow keys, one entry at a time.
    static void Choose(MailSettingsDialog& dialog, int index) {
        dialog.securityList()->setFocus();
        while (dialog.securityList()->currentIndex() < index)
            QTest::keyClick(dialog.securityList(), Qt::Key_Down);
        while (dialog.securityList()->currentIndex() > index)
            QTest::keyClick(dialog.securityList(), Qt::Key_Up);
    }

    static void Retype(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    TempFolder folder;
    std::string ini = folder / "quendal.ini";
    ScriptedPrompts prompts;
};

TEST_F(MailSettingsTest, TheFieldsShowWhatTheIniHolds) {
    const struct {
        const char* ini;
        const char* server;
        const char* port;
        int security;
        const char* user;
    } cases[] = {
        // A new setting starts as most providers want it; one made before keeps its route.
        {"", "", "587", 1, ""},
        {"[Server Section]\r\nMailUser=taro\r\n", "", "587", 1, "taro"},
        {"[Server Section]\r\nMailServer=smtp.example.jp\r\n", "smtp.example.jp", "25", 0, ""},
        {"[Server Section]\r\nMailServer=smtp.example.jp\r\nMailSecurity=starttls\r\n"
         "MailUser=taro@example.jp\r\n",
         "smtp.example.jp", "587", 1, "taro@example.jp"},
        {"[server section]\r\nmailserver=mail.example.jp:2525\r\nmailsecurity=TLS\r\n",
         "mail.example.jp", "2525", 2, ""},
        {"[Server Section]\r\nMailServer=[::1]:465\r\nMailSecurity=tls\r\n", "::1", "465", 2, ""},
        // A route the program does not know selects nothing.
        {"[Server Section]\r\nMailServer=smtp.example.jp\r\nMailSecurity=ssl\r\n",
         "smtp.example.jp", "", -1, ""},
    };
    for (const auto& c : cases) {
        fs::remove(ini);
        auto dialog = Open(c.ini);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("ﾒｰﾙ設定")) << c.ini;
        EXPECT_EQ(dialog->serverEdit()->text(), QString::fromUtf8(c.server)) << c.ini;
        EXPECT_EQ(dialog->portEdit()->text(), QString::fromUtf8(c.port)) << c.ini;
        EXPECT_EQ(dialog->securityList()->currentIndex(), c.security) << c.ini;
        EXPECT_EQ(dialog->userEdit()->text(), QString::fromUtf8(c.user)) << c.ini;
    }
    auto dialog = Open();
    ASSERT_EQ(dialog->securityList()->count(), 3);
    EXPECT_EQ(dialog->securityList()->itemText(0), QStringLiteral("なし"));
    EXPECT_EQ(dialog->securityList()->itemText(1), QStringLiteral("STARTTLS"));
    EXPECT_EQ(dialog->securityList()->itemText(2), QStringLiteral("SSL/TLS"));
    EXPECT_EQ(QApplication::focusWidget(), dialog->serverEdit());
    EXPECT_EQ(qobject_cast<QPushButton*>(dialog->testButton())->text(), QStringLiteral("接続ﾃｽﾄ"));
}

TEST_F(MailSettingsTest, ChoosingAProtectionFillsItsUsualPortUnlessAnotherWasSet) {
    const struct {
        const char* before;
        int choice;
        const char* after;
    } cases[] = {
        {"25", 1, "587"},  {"587", 2, "465"},   {"465", 0, "25"},    {"", 1, "587"},
        {"587", 1, "587"}, {"2525", 1, "2525"}, {"2525", 2, "2525"}, {"465", 1, "587"},
    };
    for (const auto& c : cases) {
        auto dialog = Open();
        // From the other end of the list, so that the choice is a change.
        Choose(*dialog, c.choice == 0 ? 2 : 0);
        Retype(dialog->portEdit(), QString::fromUtf8(c.before));
        Choose(*dialog, c.choice);
        EXPECT_EQ(dialog->portEdit()->text(), QString::fromUtf8(c.after))
            << c.before << " -> " << c.choice;
    }
}

TEST_F(MailSettingsTest, ThePortTakesDigitsOnly) {
    auto dialog = Open();
    Retype(dialog->portEdit(), QStringLiteral("5x8-7 123456"));
    EXPECT_EQ(dialog->portEdit()->text(), QStringLiteral("58712"));
}

TEST_F(MailSettingsTest, OkStoresTheFieldsInTheServerSection) {
    const struct {
        const char* server;
        const char* port;
        int security;
        const char* user;
        const char* file;
    } cases[] = {
        {"smtp.example.jp", "587", 1, "taro@example.jp",
         "[Server Section]\nMailServer=smtp.example.jp\nMailSecurity=starttls\n"
         "MailUser=taro@example.jp\n"},
        {"smtp.example.jp", "", 2, "",
         "[Server Section]\nMailServer=smtp.example.jp\n"
         "MailSecurity=tls\n"},
        {"smtp.example.jp", "2525", 0, "",
         "[Server Section]\nMailServer=smtp.example.jp:2525\nMailSecurity=none\n"},
        {"::1", "2525", 1, "",
         "[Server Section]\nMailServer=[::1]:2525\n"
         "MailSecurity=starttls\n"},
        {"", "", 0, "", "[Server Section]\nMailSecurity=none\n"},
    };
    // A new file takes the system's line ends; an empty server adds no key.
    for (const auto& c : cases) {
        fs::remove(ini);
        auto dialog = Open();
        Choose(*dialog, c.security);
        Retype(dialog->serverEdit(), QString::fromUtf8(c.server));
        Retype(dialog->portEdit(), QString::fromUtf8(c.port));
        Retype(dialog->userEdit(), QString::fromUtf8(c.user));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible()) << c.server;
        EXPECT_TRUE(dialog->stored());
        EXPECT_EQ(ReadBytes(ini), c.file) << c.server << ":" << c.port;
    }
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(MailSettingsTest, AFileAsItWasKeepsItsLinesAndItsSpelling) {
    // Another section, a comment and a server with its port spelt out stay byte for byte.
    const std::string before =
        "; mine\r\n[Other]\r\nKey=1\r\n[Server Section]\r\nMailServer=smtp.example.jp:25\r\n";
    auto dialog = Open(before);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(ReadBytes(ini), before + "MailSecurity=none\r\n");
    EXPECT_EQ(ReadMailServer(ini), "smtp.example.jp:25");
}

TEST_F(MailSettingsTest, CancelAndEscapeChangeNothing) {
    const std::string before = "[Server Section]\r\nMailServer=smtp.example.jp\r\n";
    for (bool byKey : {false, true}) {
        auto dialog = Open(before);
        Retype(dialog->serverEdit(), QStringLiteral("other.example.jp"));
        if (byKey)
            QTest::keyClick(dialog->serverEdit(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible()) << byKey;
        EXPECT_FALSE(dialog->stored()) << byKey;
        EXPECT_EQ(ReadBytes(ini), before) << byKey;
    }
}

// Enter presses OK, as in any Qt dialog, from a field as from the list.
TEST_F(MailSettingsTest, EnterSavesTheFields) {
    for (bool inTheList : {false, true}) {
        auto dialog = Open("[Server Section]\r\nMailServer=smtp.example.jp\r\n");
        Retype(dialog->serverEdit(), QStringLiteral("other.example.jp"));
        QWidget* from =
            inTheList ? static_cast<QWidget*>(dialog->securityList()) : dialog->serverEdit();
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible()) << inTheList;
        EXPECT_TRUE(dialog->stored()) << inTheList;
        EXPECT_EQ(ReadMailServer(ini).rfind("other.example.jp", 0), 0u) << ReadMailServer(ini);
    }
}

// After 接続ﾃｽﾄ and its box the focus is back on the test's button, where Enter is OK.
TEST_F(MailSettingsTest, EnterAfterTheConnectionTestIsOk) {
    auto dialog = Open("[Server Section]\r\nMailServer=localhost:1\r\n");
    prompts.messageAnswers.push_back(MessageResult::Ok);
    QTest::mouseClick(dialog->testButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1u) << "the test's box";
    dialog->testButton()->setFocus();
    QTest::keyClick(dialog->testButton(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->stored());
    EXPECT_EQ(prompts.messages.size(), 1u) << "no second test";
}

TEST_F(MailSettingsTest, TabFollowsTheLayout) {
    // The sign-in fields a kind does not use are off, so Tab passes them by.
    const struct {
        const char* ini;
        size_t signInFields;  // of client id, secret, authorisation and token URL, scope
    } cases[] = {
        {"", 0},
        {"[Server Section]\r\nMailSignIn=oauth\r\nMailOAuthProvider=google\r\n", 2},
        {"[Server Section]\r\nMailSignIn=oauth\r\nMailOAuthProvider=other\r\n", 5},
    };
    for (const auto& c : cases) {
        auto dialog = Open(c.ini);
        ASSERT_EQ(QApplication::focusWidget(), dialog->serverEdit()) << c.ini;
        std::vector<QWidget*> order = {dialog->portEdit(),       dialog->securityList(),
                                       dialog->userEdit(),       dialog->caFileEdit(),
                                       dialog->caBrowseButton(), dialog->signInList()};
        const std::vector<QWidget*> signIn = {dialog->clientIdEdit(), dialog->clientSecretEdit(),
                                              dialog->authUrlEdit(), dialog->tokenUrlEdit(),
                                              dialog->scopeEdit()};
        order.insert(order.end(), signIn.begin(), signIn.begin() + c.signInFields);
        if (c.signInFields != 0) order.push_back(dialog->redirectPortEdit());  // any OAuth kind
        order.insert(order.end(), {dialog->testButton(), dialog->okButton(), dialog->cancelButton(),
                                   dialog->serverEdit()});
        for (QWidget* expected : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), expected)
                << c.ini << " " << expected->accessibleName().toStdString();
        }
    }
}

TEST_F(MailSettingsTest, AWrongFieldIsNamedTheWindowStaysAndNothingIsWritten) {
    const struct {
        QLineEdit* (MailSettingsDialog::*field)() const;  // the edit to fill
        QString text;
        int security;
        QString says;
    } cases[] = {
        {&MailSettingsDialog::portEdit, QStringLiteral("0"), 0,
         QStringLiteral("ﾎﾟｰﾄは1から65535までの番号")},
        {&MailSettingsDialog::portEdit, QStringLiteral("65536"), 0,
         QStringLiteral("ﾎﾟｰﾄは1から65535までの番号")},
        {&MailSettingsDialog::serverEdit, QStringLiteral("smtp.example.jp:587"), 1,
         QStringLiteral("ﾎﾟｰﾄはﾎﾟｰﾄ欄に")},
        {&MailSettingsDialog::serverEdit, QStringLiteral("smtp\U0001F600.jp"), 0,
         QStringLiteral("「\U0001F600」")},
        {&MailSettingsDialog::userEdit, QStringLiteral("taro\U0001F600"), 0,
         QStringLiteral("ﾕｰｻﾞｰ名に使えない文字")},
        {&MailSettingsDialog::serverEdit, QStringLiteral("smtp.example.jp"), -1,
         QStringLiteral("接続の保護を選んで")},
        {&MailSettingsDialog::caFileEdit, QStringLiteral("/nonexistent/ca.pem"), 0,
         QStringLiteral("CA証明書のﾌｧｲﾙ「/nonexistent/ca.pem」が見つかりません")},
        {&MailSettingsDialog::caFileEdit, QStringLiteral("/dev/zero"), 0,
         QStringLiteral("CA証明書のﾌｧｲﾙ「/dev/zero」は通常のﾌｧｲﾙではありません")},
    };
    for (const auto& c : cases) {
        fs::remove(ini);
        prompts.messages.clear();
        prompts.messageAnswers.push_back(MessageResult::Ok);
        // An unknown route in the file is the way to a window with nothing chosen.
        auto dialog = Open(c.security < 0 ? "[Server Section]\r\nMailSecurity=ssl\r\n" : "");
        if (c.security >= 0) Choose(*dialog, c.security);
        auto* edit = ((*dialog).*c.field)();
        edit->setText(c.text);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);

        EXPECT_TRUE(dialog->isVisible()) << c.text.toStdString();
        ASSERT_EQ(prompts.messages.size(), 1u) << c.text.toStdString();
        EXPECT_TRUE(prompts.messages[0].text.contains(c.says))
            << prompts.messages[0].text.toStdString();
        EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("ｴﾗｰﾒｯｾｰｼﾞ"));
        EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(QApplication::focusWidget(),
                  c.security < 0 ? static_cast<QWidget*>(dialog->securityList()) : edit);
        EXPECT_EQ(ReadMailServer(ini), "");
        EXPECT_EQ(ReadMailSettings(ini).security, c.security < 0 ? "ssl" : "");
    }
    prompts.ExpectAllAnswersUsed();
}

TEST_F(MailSettingsTest, AnOAuthSignInIsChosenShownAndStoredWithoutAnyToken) {
    auto dialog = Open(
        "[Server Section]\nMailServer=smtp.office365.com\nMailSecurity=starttls\n"
        "MailUser=taro@example.com\n");
    EXPECT_EQ(dialog->signInList()->currentIndex(), 0);
    EXPECT_FALSE(dialog->clientIdEdit()->isEnabled());
    EXPECT_FALSE(dialog->redirectPortEdit()->isEnabled());
    dialog->signInList()->setFocus();
    QTest::keyClick(dialog->signInList(), Qt::Key_Down);
    QTest::keyClick(dialog->signInList(), Qt::Key_Down);  // Microsoft
    EXPECT_TRUE(dialog->clientIdEdit()->isEnabled());
    EXPECT_FALSE(dialog->scopeEdit()->isEnabled()) << "a preset's addresses are its own";
    EXPECT_EQ(dialog->scopeEdit()->text(),
              QStringLiteral("https://outlook.office.com/SMTP.Send offline_access"));
    Retype(dialog->clientIdEdit(), QStringLiteral("0a1b-client"));
    EXPECT_EQ(dialog->clientSecretEdit()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->stored());
    EXPECT_EQ(ReadBytes(ini),
              "[Server Section]\nMailServer=smtp.office365.com\nMailSecurity=starttls\n"
              "MailUser=taro@example.com\nMailSignIn=oauth\nMailOAuthProvider=microsoft\n"
              "MailOAuthClientId=0a1b-client\n");
    const std::optional<OAuthProvider> provider = OAuthProviderFromSettings(ReadMailSettings(ini));
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->tokenUrl, "https://login.microsoftonline.com/common/oauth2/v2.0/token");

    // Another provider's addresses and scope are the person's to give, and come back as given.
    dialog = Open();
    dialog->signInList()->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(dialog->signInList(), Qt::Key_Down);
    EXPECT_TRUE(dialog->authUrlEdit()->isEnabled());
    EXPECT_TRUE(dialog->authUrlEdit()->text().isEmpty());
    Retype(dialog->authUrlEdit(), QStringLiteral("https://login.example.jp/authorize"));
    Retype(dialog->tokenUrlEdit(), QStringLiteral("https://login.example.jp/token"));
    Retype(dialog->scopeEdit(), QStringLiteral("smtp"));
    Retype(dialog->clientIdEdit(), QStringLiteral("id"));
    Retype(dialog->clientSecretEdit(), QStringLiteral("issued"));
    EXPECT_TRUE(dialog->redirectPortEdit()->isEnabled());
    Retype(dialog->redirectPortEdit(), QStringLiteral("53682"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->stored());
    EXPECT_EQ(OAuthProviderFromSettings(ReadMailSettings(ini))->redirectPort, 53682);
    dialog = Open();
    EXPECT_EQ(dialog->redirectPortEdit()->text(), QStringLiteral("53682"));
    EXPECT_EQ(dialog->signInList()->currentIndex(), 3);
    EXPECT_EQ(dialog->tokenUrlEdit()->text(), QStringLiteral("https://login.example.jp/token"));
    EXPECT_EQ(dialog->clientSecretEdit()->text(), QStringLiteral("issued"));
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(MailSettingsTest, AnOAuthSignInWithoutWhatItNeedsIsNamed) {
    const struct {
        const char* ini;
        QLineEdit* (MailSettingsDialog::*field)() const;
        QString text;
        QString says;
    } cases[] = {
        {"MailSignIn=oauth\nMailOAuthProvider=google\n", &MailSettingsDialog::clientIdEdit,
         QString(), QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝのｸﾗｲｱﾝﾄIDを入力して")},
        {"MailSignIn=oauth\nMailOAuthProvider=google\n", &MailSettingsDialog::clientIdEdit,
         QStringLiteral("idé"), QStringLiteral("ｸﾗｲｱﾝﾄIDには半角")},
        {"MailSignIn=oauth\nMailOAuthProvider=other\nMailOAuthClientId=i\nMailOAuthScope=s\n",
         &MailSettingsDialog::tokenUrlEdit, QStringLiteral("http://login.example.jp/token"),
         QStringLiteral("https:// で始まる")},
        {"MailSecurity=none\nMailSignIn=oauth\nMailOAuthProvider=google\n",
         &MailSettingsDialog::clientIdEdit, QStringLiteral("id"), QStringLiteral("「STARTTLS」か")},
        {"MailSignIn=oauth\nMailOAuthProvider=google\nMailOAuthClientId=i\n",
         &MailSettingsDialog::userEdit, QString(), QStringLiteral("ｱｶｳﾝﾄのﾒｰﾙｱﾄﾞﾚｽ")},
        {"MailSignIn=oauth\nMailOAuthProvider=yahoo\n", &MailSettingsDialog::clientIdEdit,
         QStringLiteral("id"), QStringLiteral("ｻｲﾝｲﾝの方法を選んで")},
        {"MailSignIn=oauth\nMailOAuthProvider=google\nMailOAuthClientId=i\n",
         &MailSettingsDialog::redirectPortEdit, QStringLiteral("0"),
         QStringLiteral("ﾘﾀﾞｲﾚｸﾄﾎﾟｰﾄは1から65535")},
    };
    for (const auto& c : cases) {
        fs::remove(ini);
        prompts.messages.clear();
        prompts.messageAnswers.push_back(MessageResult::Ok);
        std::string text = std::string("[Server Section]\nMailServer=smtp.example.jp\n") + c.ini;
        if (text.find("MailSecurity") == std::string::npos) text += "MailSecurity=tls\n";
        if (c.field != &MailSettingsDialog::userEdit) text += "MailUser=taro@example.jp\n";
        const std::string before = text;
        auto dialog = Open(text);
        ((*dialog).*c.field)()->setText(c.text);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible()) << c.ini;
        ASSERT_EQ(prompts.messages.size(), 1u) << c.ini;
        EXPECT_TRUE(prompts.messages[0].text.contains(c.says))
            << c.ini << ": " << prompts.messages[0].text.toStdString();
        EXPECT_EQ(ReadBytes(ini), before);
    }
    prompts.ExpectAllAnswersUsed();
}

TEST_F(MailSettingsTest, TheCaFileIsShownChosenAndStored) {
    const std::string first = folder / "first.pem";
    const std::string second = folder / "second ca.pem";
    WriteBytes(first, "pem");
    WriteBytes(second, "pem");
    auto dialog =
        Open("[Server Section]\r\nMailServer=smtp.example.jp\r\nMailCaFile=" + first + "\r\n");
    EXPECT_EQ(dialog->caFileEdit()->text(), QString::fromStdString(first));

    prompts.fileAnswers.push_back(QString::fromStdString(second));
    QTest::mouseClick(dialog->caBrowseButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.fileDialogs.size(), 1u);
    EXPECT_FALSE(prompts.fileDialogs[0].save);
    EXPECT_EQ(prompts.fileDialogs[0].request.filter,
              QStringLiteral("証明書 (*.pem *.crt);;全てのﾌｧｲﾙ (*)"));
    EXPECT_EQ(prompts.fileDialogs[0].request.initialName, QString::fromStdString(first));
    EXPECT_EQ(dialog->caFileEdit()->text(), QString::fromStdString(second));

    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(ReadMailSettings(ini).caFile, second);
    prompts.ExpectAllAnswersUsed();
}

TEST_F(MailSettingsTest, TheToolsMenuOpensTheWindowOverTheSameIni) {
    // The main window reads its template from the current folder.
    const fs::path saved = fs::current_path();
    fs::copy_file(fs::path(QUENDAL_SOURCE_DIR) / "res" / "form_au.def", folder / "form_au.def");
    fs::current_path(folder.path());
    WriteMailServer(ini, "smtp.example.jp");
    {
        FormWindow form;
        form.setSettingsFile(SettingsFile(ini));
        form.show();
        QAction* action = MenuAction(form.menuBar(), "actionMailSettings");
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QStringLiteral("ﾒｰﾙ設定(&M)..."));
        QString shown;
        AnswerNext<MailSettingsDialog>([&](MailSettingsDialog& settings) {
            shown = settings.serverEdit()->text();
            settings.userEdit()->setText(QStringLiteral("taro"));
            QTest::mouseClick(settings.okButton(), Qt::LeftButton);
        });
        action->trigger();
        EXPECT_EQ(shown, QStringLiteral("smtp.example.jp"));
        EXPECT_EQ(ReadMailSettings(ini).user, "taro");
    }
    fs::current_path(saved);
}

TEST_F(MailSettingsTest, ThePromptsButtonLeadsHereAndAStoredServerAnswersThePrompt) {
    MailServerDialog prompt{SettingsFile(ini)};
    prompt.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&prompt));
    auto* button = prompt.settingsButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("ﾒｰﾙ設定..."));
    QTest::keyClicks(prompt.serverEdit(), QStringLiteral("smtp.example.jp"));

    QString started;
    AnswerNext<MailSettingsDialog>([&](MailSettingsDialog& settings) {
        started = settings.serverEdit()->text();
        Choose(settings, 1);
        QTest::mouseClick(settings.okButton(), Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(started, QStringLiteral("smtp.example.jp"));
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
    EXPECT_EQ(prompt.mailServer(), "smtp.example.jp");
    EXPECT_EQ(ReadMailSettings(ini).security, "starttls");
}

TEST_F(MailSettingsTest, ThePromptStaysWhenTheSettingsAreCancelled) {
    MailServerDialog prompt{SettingsFile(ini)};
    prompt.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&prompt));
    AnswerNext<MailSettingsDialog>([](MailSettingsDialog& settings) {
        QTest::mouseClick(settings.cancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(prompt.settingsButton(), Qt::LeftButton);
    EXPECT_TRUE(prompt.isVisible());
    EXPECT_FALSE(fs::exists(ini));
}

TEST(MailHelpPage, TellsHowToSetUpAProviderTheWayTheProgramWorks) {
    QFile page(QStringLiteral(":/help/quendal-help.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    for (const char* part :
         {"ﾒｰﾙ設定...", "587", "465", "STARTTLS", "SSL/TLS", "ﾕｰｻﾞｰ名", "ﾊﾟｽﾜｰﾄﾞを保存する",
          "接続ﾃｽﾄ",
          "MailServer=smtp.example.jp\nMailSecurity=starttls\nMailUser=", "MailCaFile"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    }
    // The example's keys are the ones the program reads.
    const int start = static_cast<int>(text.indexOf(QStringLiteral("<pre>[Server Section]")));
    ASSERT_GE(start, 0);
    const int end = static_cast<int>(text.indexOf(QStringLiteral("</pre>"), start));
    const QString example = text.mid(start + 5, end - start - 5);
    TempFolder folder;
    WriteBytes(folder / "example.ini", example.toStdString());
    const MailSettings settings = ReadMailSettings(folder / "example.ini");
    EXPECT_EQ(settings.server, "smtp.example.jp");
    EXPECT_EQ(ParseMailSecurity(settings.security), MailSecurity::StartTls);
    EXPECT_EQ(settings.user, "taro@example.jp");

    // The OAuth part names the scopes the presets ask for, and the keys the program reads.
    for (OAuthPreset preset : {OAuthPreset::Google, OAuthPreset::Microsoft}) {
        const std::string scope = PresetProvider(preset).scope;
        EXPECT_TRUE(text.contains(QString::fromStdString(scope))) << scope;
    }
    for (const char* part : {"ブラウザでサインインしてください…", "MailSignIn=oauth",
                             "MailOAuthClientId", "http://127.0.0.1", "アプリ パスワード"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    }
}

}  // namespace
}  // namespace quendal
