// The form window: Convert, a whole round, the menu and help.
#include "form/mail_subject.h"
#include "form/submission_mail.h"
#include "tests/ui/form_window_fixture.h"

namespace quendal {
namespace {

using namespace form_window_test;

// ---- Convert --------------------------------------------------------------------------------

TEST_F(FormWindowTest, ConvertOfAnEmptyFormListsEveryMissingItem) {
    WatchedFormWindow& dlg = StartNew(true);
    prompts_.messageAnswers = {MessageResult::Ok};
    dlg.convert();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    const MessageCall& box = prompts_.messages[0];
    EXPECT_EQ(box.text.count(U("・")), 10) << box.text.toStdString();
    EXPECT_TRUE(box.text.startsWith(U("・名前が入力されていません。\n")));
    EXPECT_EQ(box.caption, U("ｴﾗｰﾒｯｾｰｼﾞ"));
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(QApplication::focusWidget(), Line(dlg, Field::Name));
    EXPECT_TRUE(dlg.confirmations.empty());
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);
}

TEST_F(FormWindowTest, ConvertFocusesTheControlOfTheFirstFailedRule) {
    struct Case {
        const char* what;
        void (*spoil)(FormWindow&);
        Field focus;
    };
    const Case cases[] = {
        {"privacy",
         [](FormWindow& d) {
             Check(d, Field::NameHidden)->setChecked(true);
             Check(d, Field::Handle2Hidden)->setChecked(true);
         },
         Field::NameHidden},
        {"author number",
         [](FormWindow& d) {
             d.changeKindButton()->setChecked(true);
             d.enableFields(true);
         },
         Field::AuthorNumber},
        {"prefecture", [](FormWindow& d) { Prefectures(d)->setCurrentIndex(0); },
         Field::Prefecture},
        {"phone", [](FormWindow& d) { SetWidgetText(Line(d, Field::Phone), QString()); },
         Field::Phone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedFormWindow& dlg = StartNew(true);
        FillValid();
        c.spoil(dlg);
        prompts_.messageAnswers = {MessageResult::Ok};
        dlg.convert();
        EXPECT_EQ(prompts_.messages.back().text.count(U("・")), 1);
        EXPECT_EQ(QApplication::focusWidget(), dlg.fieldWidget(c.focus));
        EXPECT_TRUE(dlg.confirmations.empty());
    }
}

TEST_F(FormWindowTest, ConvertHandsTheBuiltLinesToTheConfirmation) {
    WatchedFormWindow& dlg = StartNew();
    FillValid();
    dlg.document().SetModified(false);
    dlg.convert();
    ASSERT_EQ(dlg.confirmations.size(), 1u);
    const auto& shown = dlg.confirmations[0];
    SubmissionLines expected;
    ASSERT_TRUE(dlg.fieldsToRecord());
    BuildSubmission(dlg.formTemplate().lines, dlg.document().record(), expected);
    EXPECT_EQ(shown.lines, expected);
    EXPECT_EQ(dlg.submissionLines(), expected);
    // The mail made once, of those lines: what the window shows and sends.
    EXPECT_EQ(shown.mail.body, JoinLines(expected, "\r\n"));
    EXPECT_EQ(shown.mail.from, "taro@example.jp");
    EXPECT_EQ(shown.mail.to, kSubmissionAddress);
    EXPECT_EQ(shown.mail.subject, SubmissionSubject(FormKind::New));
    EXPECT_FALSE(shown.mail.change);
    EXPECT_EQ(shown.mail.author, TextOf(dlg.document().record().name));
    EXPECT_FALSE(dlg.document().modified());
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);
    EXPECT_TRUE(prompts_.messages.empty());

    dlg.changeKindButton()->setChecked(true);
    SetWidgetText(Line(dlg, Field::AuthorNumber), U("123456"));
    dlg.convert();
    ASSERT_EQ(dlg.confirmations.size(), 2u);
    EXPECT_EQ(dlg.confirmations[1].mail.subject, SubmissionSubject(FormKind::Change));
    EXPECT_TRUE(dlg.confirmations[1].mail.change);
    EXPECT_NE(dlg.confirmations[1].lines, expected);
}

TEST_F(FormWindowTest, ConvertRefusesATemplateWithoutTheFormsHeaders) {
    // The sample template's title line and a line that only looks like a header.
    std::string sample =
        testing::ReadBytes((fs::path(QUENDAL_SOURCE_DIR) / "res" / "form_au.def").string());
    WriteTemplate(sample.substr(0, sample.find('\n') + 1) + Sjis("[お名前] \r\n"));
    WatchedFormWindow& dlg = StartNew(true);
    FillValid();
    prompts_.messageAnswers = {MessageResult::Ok};
    dlg.convert();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    const MessageCall& box = prompts_.messages[0];
    EXPECT_EQ(box.text, U("ﾃﾝﾌﾟﾚｰﾄ %1 には申請ﾌｫｰﾑの見出し([お名前] など)がひとつもないため、"
                          "変換できません。\n"
                          "Zovaroが公開しているform_au.defを、ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定... "
                          "で指定してください。")
                            .arg(Path("form_au.def")));
    EXPECT_EQ(box.caption, U("ｴﾗｰﾒｯｾｰｼﾞ"));
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_TRUE(dlg.confirmations.empty()) << "nothing to show, copy, save or send";
    EXPECT_TRUE(dlg.submissionLines().empty());
}

TEST_F(FormWindowTest, ConvertOpensTheConfirmationWindowOnTheLines) {
    WatchedFormWindow& dlg = StartNew();
    dlg.realConfirmation = true;
    const std::string ini = (dir_ / "quendal.ini").string();
    dlg.setSettingsFile(SettingsFile(ini));
    testing::WriteBytes(ini, "[Server Section]\r\nMailServer=127.0.0.1:1\r\n");
    FillValid();
    dlg.changeKindButton()->setChecked(true);
    SetWidgetText(Line(dlg, Field::AuthorNumber), U("123456"));

    struct Seen {
        QString text;
        std::string sender;
        bool change = false;
        bool sendEnabled = false;
    } seen;
    bool opened = false;
    testing::AnswerNext<ConfirmDialog>([&](ConfirmDialog& confirm) {
        opened = true;
        seen = {WidgetText(confirm.textEdit()), confirm.mail().from, confirm.mail().change,
                confirm.sendButton()->isEnabled()};
        confirm.close();
    });
    dlg.convert();
    ASSERT_TRUE(opened);
    EXPECT_EQ(seen.text, FromCp932(JoinLines(dlg.submissionLines(), "\r\n")));
    EXPECT_TRUE(seen.text.contains(U("見本 太郎")));
    EXPECT_EQ(seen.sender, "taro@example.jp");
    EXPECT_TRUE(seen.change);
    EXPECT_TRUE(seen.sendEnabled);
    EXPECT_TRUE(dlg.isVisible());
}

// The confirmation window of a saved form proposes the text file beside it, after its name.
TEST_F(FormWindowTest, TheTextFileOfASavedFormIsProposedBesideIt) {
    WatchedFormWindow& dlg = StartNew();
    dlg.realConfirmation = true;
    const std::string ini = (dir_ / "quendal.ini").string();
    dlg.setSettingsFile(SettingsFile(ini));
    testing::WriteBytes(ini, "[Server Section]\r\nMailServer=127.0.0.1:1\r\n");
    FillValid();
    prompts_.fileAnswers = {Path("mine.zrg")};
    dlg.saveFormAs();
    prompts_.fileDialogs.clear();
    prompts_.fileAnswers = {QString()};
    bool opened = false;
    testing::AnswerNext<ConfirmDialog>([&](ConfirmDialog& confirm) {
        opened = true;
        confirm.saveAsText();
        confirm.close();
    });
    dlg.convert();
    ASSERT_TRUE(opened);
    ASSERT_EQ(prompts_.fileDialogs.size(), 1u);
    EXPECT_EQ(prompts_.fileDialogs[0].request.folder, QString::fromStdString(dir_.string()));
    EXPECT_EQ(prompts_.fileDialogs[0].request.initialName, U("mine.txt"));
}

// ---- a whole round -------------------------------------------------------------------------

TEST_F(FormWindowTest, TypedFormSurvivesSaveAndOpen) {
    FormWindow& dlg = StartNew(true);
    QTest::mouseClick(dlg.changeKindButton(), Qt::LeftButton);
    struct Typed {
        Field id;
        const char* text;
    };
    const Typed typed[] = {
        {Field::AuthorNumber, "123456"},
        {Field::Name, "見本 太郎"},
        {Field::NameReading, "みほん たろう"},
        {Field::Handle1, "mihon"},
        {Field::Handle2, "ﾐﾎﾝ"},
        {Field::Mail1, "taro@example.jp"},
        {Field::Mail2, "t2@example.jp"},
        {Field::Url1, "https://example.jp/"},
        {Field::Url2, "http://b.example/"},
        {Field::PostalCode, "1000001"},
        {Field::City, "千代田区"},
        {Field::Street, "千代田1-1"},
        {Field::Building, "見本ﾋﾞﾙ 3F"},
        {Field::Phone, "03-0000-0000"},
    };
    for (const Typed& t : typed) {
        dlg.fieldWidget(t.id)->setFocus(Qt::TabFocusReason);
        Type(dlg.fieldWidget(t.id), U(t.text));
    }
    Comment(dlg)->setFocus();
    Type(Comment(dlg), U("よろしく"));
    QTest::keyClick(Comment(dlg), Qt::Key_Return);
    Type(Comment(dlg), U("お願いします"));
    for (Field id :
         {Field::NameReadingHidden, Field::Handle2Hidden, Field::Mail2Hidden, Field::Url2Hidden})
        QTest::mouseClick(Item<QCheckBox>(id), Qt::LeftButton);
    Prefectures(dlg)->setFocus();
    Prefectures(dlg)->setCurrentIndex(27);
    Line(dlg, Field::Name)->setFocus();
    ASSERT_TRUE(dlg.document().modified());

    prompts_.fileAnswers = {Path("round.zrg")};
    dlg.saveForm();
    ASSERT_FALSE(dlg.document().modified());
    prompts_.messageAnswers = {MessageResult::No};
    dlg.document().SetModified(true);
    dlg.newForm();
    ASSERT_EQ(Line(dlg, Field::Name)->text(), QString());

    prompts_.fileAnswers = {Path("round.zrg")};
    dlg.openForm();
    ASSERT_EQ(dlg.document().state(), DocState::Opened);
    EXPECT_TRUE(dlg.changeKindButton()->isChecked());
    for (const Typed& t : typed) EXPECT_EQ(WidgetText(dlg.fieldWidget(t.id)), U(t.text)) << t.id;
    EXPECT_EQ(Comment(dlg)->toPlainText(), U("よろしく\nお願いします"));
    for (Field id : kCheckFields) {
        const bool ticked = id == Field::NameReadingHidden || id == Field::Handle2Hidden ||
                            id == Field::Mail2Hidden || id == Field::Url2Hidden;
        EXPECT_EQ(Item<QCheckBox>(id)->isChecked(), ticked) << id;
    }
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 27);
    EXPECT_FALSE(dlg.document().modified());
}

// ---- menu and help -------------------------------------------------------------------------

TEST_F(FormWindowTest, MenuItemsRunTheirCommands) {
    FormWindow& dlg = Start();
    QMenuBar* bar = dlg.menuBar();
    ASSERT_NE(bar, nullptr);
    QStringList popups;
    for (QAction* a : bar->actions()) popups << a->text();
    EXPECT_EQ(popups, (QStringList{U("ﾌｧｲﾙ(&F)"), U("ﾂｰﾙ(&T)"), U("ﾍﾙﾌﾟ(&H)")}));
    for (const char* command : {"actionNew", "actionOpen", "actionSave", "actionSaveAs",
                                "actionQuit", "actionConvert", "actionHelp", "actionAbout"}) {
        QAction* action = MenuAction(bar, command);
        ASSERT_NE(action, nullptr) << command;
        EXPECT_TRUE(action->isEnabled()) << command;
    }
    MenuAction(bar, "actionNew")->trigger();
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);
    MenuAction(bar, "actionHelp")->trigger();
    ASSERT_NE(dlg.helpWindow(), nullptr);
    EXPECT_TRUE(dlg.helpWindow()->isVisible());
}

// The desktop's keys for the file commands and help, shown beside the entries, and pressed
// anywhere in the window.
TEST_F(FormWindowTest, MenuEntriesCarryTheDesktopsKeys) {
    WatchedFormWindow& dlg = Start(true);
    const struct {
        const char* command;
        const char* keys;
    } cases[] = {
        {"actionNew", "Ctrl+N"},          {"actionOpen", "Ctrl+O"}, {"actionSave", "Ctrl+S"},
        {"actionSaveAs", "Ctrl+Shift+S"}, {"actionQuit", "Ctrl+Q"}, {"actionHelp", "F1"},
    };
    for (const auto& c : cases) {
        QAction* action = MenuAction(dlg.menuBar(), c.command);
        ASSERT_NE(action, nullptr) << c.command;
        EXPECT_EQ(action->shortcut().toString(), QString::fromLatin1(c.keys)) << c.command;
    }
    for (const char* command :
         {"actionConvert", "actionMailSettings", "actionPickTemplate", "actionAbout"})
        EXPECT_TRUE(MenuAction(dlg.menuBar(), command)->shortcut().isEmpty()) << command;

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(dlg.document().state(), DocState::Fresh);
    QTest::keyClicks(Line(dlg, Field::Name), U("abc"));
    prompts_.fileAnswers = {Path("keys.zrg")};
    QTest::keyClick(Line(dlg, Field::Name), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(prompts_.fileDialogs.size(), 1u);
    EXPECT_TRUE(prompts_.fileDialogs[0].save);
    EXPECT_TRUE(fs::exists(dir_ / "keys.zrg"));
    EXPECT_FALSE(dlg.isWindowModified());
    QTest::keyClick(Line(dlg, Field::Name), Qt::Key_F1);
    ASSERT_NE(dlg.helpWindow(), nullptr);
    EXPECT_TRUE(dlg.helpWindow()->isVisible());
    dlg.helpWindow()->close();
    QTest::keyClick(Line(dlg, Field::Name), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(FormWindowTest, AboutRunsTheAboutBox) {
    FormWindow& dlg = Start();
    bool shown = false;
    testing::AnswerNext<AboutDialog>([&](AboutDialog& about) {
        shown = true;
        about.close();
    });
    MenuAction(dlg.menuBar(), "actionAbout")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(FormWindowTest, HelpShowsTheProgramsOwnPageInOneWindow) {
    FormWindow& dlg = Start();
    dlg.showHelp();
    HelpDialog* help = dlg.helpWindow();
    ASSERT_NE(help, nullptr);
    const QString page = help->browser()->toPlainText();
    for (const char* part : {"非公開", "Zovaro変換", "[Server Section]", "MailServer",
                             "quendal.ini", "~/.config/quendal/quendal.ini"}) {
        EXPECT_TRUE(page.contains(U(part))) << part;
    }
    EXPECT_FALSE(help->windowTitle().isEmpty());
    help->close();
    dlg.showHelp();
    EXPECT_EQ(dlg.helpWindow(), help);
    EXPECT_TRUE(help->isVisible());
}

}  // namespace
}  // namespace quendal
