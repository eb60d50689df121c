#include "ui/desktop_prompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include "answer_next.h"
#include "scripted_prompts.h"
#include "tests/support/home_folder.h"
#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

TEST(FileFilter, DefaultExtensionOnlyForANameWithoutOne) {
    // A name with another extension keeps it, and the dot in "dir.d" does not count because it
    // belongs to the folder. An empty name stays empty, so a cancelled dialog does not turn into a
    // file called ".txt".
    const struct {
        const char* typed;
        const char* extension;
        const char* saved;
    } cases[] = {
        {"/tmp/out", "txt", "/tmp/out.txt"},
        {"/tmp/out.txt", "txt", "/tmp/out.txt"},
        {"/tmp/out.log", "txt", "/tmp/out.log"},
        {"/tmp/dir.d/out", "txt", "/tmp/dir.d/out.txt"},
        {"/tmp/out", "", "/tmp/out"},
        {"", "txt", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testing::WithDefaultExtension(QString::fromUtf8(c.typed),
                                                QString::fromUtf8(c.extension)),
                  QString::fromUtf8(c.saved))
            << c.typed;
    }
}

TEST(FileNameFrom, KeepsTheTextButWhatNoFileNameMayHold) {
    const struct {
        QString text;
        QString name;
    } cases[] = {
        {QStringLiteral("見本 太郎"), QStringLiteral("見本 太郎")},
        {QStringLiteral("ﾐﾎﾝ～商会"), QStringLiteral("ﾐﾎﾝ～商会")},
        {QStringLiteral("A/B\\C"), QStringLiteral("A_B_C")},
        {QStringLiteral("a:b*c?d\"e<f>g|h"), QStringLiteral("a_b_c_d_e_f_g_h")},
        {QStringLiteral("行\t一\r\n二") + QChar(0x7F) + QStringLiteral("三") + QChar(0x85),
         QStringLiteral("行_一__二_三_")},
        {QStringLiteral("a") + QChar(0x9F) + QChar(0xA0) + QStringLiteral("b"),
         QStringLiteral("a_") + QChar(0xA0) + QStringLiteral("b")},
        {QStringLiteral("..隠し"), QStringLiteral("隠し")},
        {QStringLiteral("\u3000 名前. "), QStringLiteral("名前")},
        {QStringLiteral("../.."), QStringLiteral("_")},
        {QStringLiteral(" . "), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameFrom(c.text), c.name) << c.text.toStdString();
}

// The form file's folder, else the documents folder, else the home folder.
TEST(StartFolder, TheFormsFolderElseDocumentsElseHome) {
    // No form file is ever written here, so the first two cases show that the existence of the
    // folder decides, not that of the file.
    testing::TempFolder forms;
    const std::string form = forms / "form.zrg";
    const struct {
        const char* what;
        std::string path;
        bool documents;  // ~/Documents is there
        bool inForms;    // else: in ~/Documents, else in ~
    } cases[] = {
        {"a form file", form, true, true},
        {"a form file not yet written", forms / "new.zrg", false, true},
        {"a form in a folder that is gone", forms / "gone/form.zrg", true, false},
        {"no form file", "", true, false},
        {"no form file, no documents folder", "", false, false},
    };
    for (const auto& c : cases) {
        testing::ScopedHome home(c.documents);
        // Mirrors the order of the rule: a usable form folder wins even where a documents folder
        // exists, as in the first case.
        const std::string expected = c.inForms     ? forms.path()
                                     : c.documents ? home.documents()
                                                   : home.home();
        EXPECT_EQ(StartFolder(c.path), QString::fromStdString(expected)) << c.what;
    }
}

TEST(DesktopPrompts, TheRealClipboardHoldsTheText) {
    // The production class, called directly and not through CurrentPrompts, so the text really
    // goes to the system clipboard.
    DesktopDialogs real;
    ASSERT_TRUE(real.SetClipboardText(QStringLiteral("一\n二\n")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("一\n二\n"));
}

// The real save dialog, filled in as a person would: a name without extension gets the default.
TEST(DesktopPrompts, TheRealSaveDialogAppendsTheDefaultExtension) {
    testing::TempFolder folder;
    testing::AnswerNext<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.nameFilters(), QStringList({QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.txt)"),
                                                     QStringLiteral("全てのﾌｧｲﾙ (*)")}));
        EXPECT_EQ(dialog.selectedNameFilter(), QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.txt)"));
        EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        dialog.setDirectory(QString::fromStdString(folder.path()));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("out"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    FileDialogRequest request;
    request.filter = QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.txt);;全てのﾌｧｲﾙ (*)");
    request.defaultExtension = QStringLiteral("txt");
    request.overwritePrompt = true;
    DesktopDialogs real;
    EXPECT_EQ(real.SaveFileName(nullptr, request), QString::fromStdString(folder / "out.txt"));
}

// The real save dialog opens in the request's folder with the proposed name typed in.
TEST(DesktopPrompts, TheRealSaveDialogStartsInTheFolderWithTheName) {
    testing::TempFolder folder;
    const QString start = QString::fromStdString(folder.path());
    testing::AnswerNext<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.directory().absolutePath(), start);
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("見本 太郎.zrg"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    FileDialogRequest request;
    request.filter = QStringLiteral("申請ﾌｫｰﾑのﾌｧｲﾙ (*.zrg)");
    request.defaultExtension = QStringLiteral("zrg");
    request.folder = start;
    request.initialName = QStringLiteral("見本 太郎.zrg");
    DesktopDialogs real;
    EXPECT_EQ(real.SaveFileName(nullptr, request), start + QStringLiteral("/見本 太郎.zrg"));
}

TEST(DesktopPrompts, TheRealMessageBoxShowsItsTextAndTellsTheButton) {
    const struct {
        int press;  // index among the box's buttons, in the order they were added
        MessageResult result;
    } cases[] = {{0, MessageResult::Yes}, {1, MessageResult::No}, {2, MessageResult::Cancel}};
    for (const auto& c : cases) {
        testing::AnswerNext<QMessageBox>([&](QMessageBox& box) {
            EXPECT_EQ(box.text(), QStringLiteral("保存しますか"));
            EXPECT_EQ(box.windowTitle(), QStringLiteral("確認"));
            EXPECT_EQ(box.icon(), QMessageBox::Question);
            ASSERT_EQ(box.buttons().size(), 3);
            QAbstractButton* wanted = nullptr;
            for (QAbstractButton* button : box.buttons()) {
                const auto role = box.buttonRole(button);
                if ((c.press == 0 && role == QMessageBox::YesRole) ||
                    (c.press == 1 && role == QMessageBox::NoRole) ||
                    (c.press == 2 && role == QMessageBox::RejectRole))
                    wanted = button;
            }
            ASSERT_NE(wanted, nullptr);
            wanted->click();
        });
        DesktopDialogs real;
        EXPECT_EQ(
            real.ShowMessageBox(nullptr, QStringLiteral("保存しますか"), QStringLiteral("確認"),
                                MessageIcon::Question, MessageButtons::YesNoCancel),
            c.result);
    }
}

// Enter and Escape pressed out of habit answer as the box means: the safe answer where one
// is meant to be hard to give by mistake.
TEST(DesktopPrompts, EnterAndEscapeGiveTheBoxsDefaultAnswer) {
    const struct {
        MessageButtons buttons;
        Qt::Key key;
        MessageResult result;
    } cases[] = {
        {MessageButtons::YesNo, Qt::Key_Return, MessageResult::Yes},
        {MessageButtons::YesNoDefaultNo, Qt::Key_Return, MessageResult::No},
        {MessageButtons::YesNoDefaultNo, Qt::Key_Escape, MessageResult::No},
        {MessageButtons::OverwriteOrNot, Qt::Key_Return, MessageResult::No},
    };
    for (const auto& c : cases) {
        testing::AnswerNext<QMessageBox>([&](QMessageBox& box) { QTest::keyClick(&box, c.key); });
        DesktopDialogs real;
        EXPECT_EQ(
            real.ShowMessageBox(nullptr, QStringLiteral("もう一度送信しますか?"),
                                QStringLiteral("送信の確認"), MessageIcon::Question, c.buttons),
            c.result)
            << static_cast<int>(c.buttons) << " " << c.key;
    }
}

TEST(DesktopPrompts, ScriptedPromptsAreInPlaceForTheirLifetime) {
    // Remembers the address of whatever is installed now, to compare with once the scripted object
    // is gone.
    DesktopPrompts* before = &CurrentPrompts();
    {
        // Takes over as the current prompts when constructed. The inner block exists to destroy it
        // before the final check.
        testing::ScriptedPrompts scripted;
        EXPECT_EQ(&CurrentPrompts(), &scripted);
        scripted.messageAnswers.push_back(MessageResult::Yes);
        // Called through CurrentPrompts, as application code would, so both the queued answer and
        // the recorded arguments must belong to the scripted object.
        EXPECT_EQ(CurrentPrompts().ShowMessageBox(nullptr, QStringLiteral("保存しますか"),
                                                  QStringLiteral("確認"), MessageIcon::Question,
                                                  MessageButtons::YesNoCancel),
                  MessageResult::Yes);
        ASSERT_EQ(scripted.messages.size(), 1u);
        EXPECT_EQ(scripted.messages[0].text, QStringLiteral("保存しますか"));
        EXPECT_EQ(scripted.messages[0].caption, QStringLiteral("確認"));
        EXPECT_EQ(scripted.messages[0].icon, MessageIcon::Question);
        EXPECT_EQ(scripted.messages[0].buttons, MessageButtons::YesNoCancel);
        scripted.ExpectAllAnswersUsed();
    }
    // The same object must be back, not merely one of the same type, or later tests would run with
    // the wrong prompts.
    EXPECT_EQ(&CurrentPrompts(), before);
}

}  // namespace
}  // namespace quendal
