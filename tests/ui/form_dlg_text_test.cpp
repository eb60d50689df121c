// The form window: a text the record cannot take stops the command; nothing is cut.
#include "tests/ui/form_dlg_fixture.h"

namespace quendal {
namespace {

using namespace form_dlg_test;

// ---- characters CP932 cannot hold -----------------------------------------------------------

TEST_F(FormDlgTest, AnUnencodableCharacterStopsSaveAndConvert) {
    struct Case {
        int id;
        const char* text;
        const char* character;
        const char* field;
    };
    const Case cases[] = {
        {kFormName, "見本😀", "😀", "「名前」"},
        {kFormComment, "一行目\n𠮷野家", "𠮷", "「作者からの一言」"},
        {kFormPhone, "03-0000-0000\u2603", "\u2603", "「電話番号」"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WatchedFormDlg& dlg = StartNew(true);
        FillValid();
        SetWidgetText(dlg.item(c.id), U(c.text));
        const auto commands = {kCmdSaveForm, kCmdSaveFormAs, kCmdConvert};
        for (int command : commands) {
            prompts_.messageAnswers = {MessageResult::Ok};
            Line(dlg, kFormMail1)->setFocus();
            dlg.OnCommand(command);
            ASSERT_FALSE(prompts_.messages.empty());
            const QString& text = prompts_.messages.back().text;
            EXPECT_TRUE(text.contains(U(c.character))) << text.toStdString();
            EXPECT_TRUE(text.contains(U(c.field))) << text.toStdString();
            EXPECT_EQ(prompts_.messages.back().icon, MessageIcon::Warning);
            EXPECT_EQ(QApplication::focusWidget(), dlg.item(c.id)) << command;
        }
        EXPECT_TRUE(prompts_.fileDialogs.empty());
        EXPECT_TRUE(dlg.confirmations.empty());
        prompts_.messages.clear();
    }
}

TEST_F(FormDlgTest, TheOffendingCharacterIsSelected) {
    CFormDlg& dlg = StartNew(true);
    FillValid();
    SetWidgetText(Line(dlg, kFormName), U("ab😀cd"));
    prompts_.messageAnswers = {MessageResult::Ok};
    dlg.OnConvert();
    EXPECT_EQ(Line(dlg, kFormName)->selectedText(), U("😀"));

    // In the comment, past a line break (CR LF in the record, one character in the widget).
    SetWidgetText(Line(dlg, kFormName), U("abcd"));
    SetWidgetText(Comment(dlg), U("一行目\r\n二行目𠮷です"));
    prompts_.messageAnswers = {MessageResult::Ok};
    dlg.OnConvert();
    EXPECT_EQ(QApplication::focusWidget(), Comment(dlg));
    EXPECT_EQ(Comment(dlg)->textCursor().selectedText(), U("𠮷"));
}

// ---- text longer than its field -------------------------------------------------------------

// Nothing is cut: "100-0001" was once saved as "100-000". A text too long for its field stops
// Save, Save As and Convert with a box that names the field and its limit in bytes, the focus on
// the control and what does not fit selected.
TEST_F(FormDlgTest, TextThatDoesNotFitStopsSaveSaveAsAndConvert) {
    const struct {
        const char* what;
        int id;
        QString text;
        const char* field;
        int limit;
        int selectedFrom;  // in the control's characters
        int selected;
    } cases[] = {
        {"name 101", kFormName, QString(101, 'a'), "「名前」", 100, 100, 1},
        {"postal code 9", kFormPostalCode, U("100-00012"), "「郵便番号」", 8, 8, 1},
        {"phone 16", kFormPhone, QString(16, '9'), "「電話番号」", 15, 15, 1},
        // A double-byte character across the limit goes whole, lead bytes F0-FC too.
        {"name 99 and a double-byte character", kFormName, QString(99, 'a') + U("漢字"), "「名前」",
         100, 99, 2},
        {"name 99 and lead byte FB", kFormName, QString(99, 'a') + U("髙"), "「名前」", 100, 99, 1},
        {"phone eight lead byte FB", kFormPhone, U("髙髙髙髙髙髙髙髙"), "「電話番号」", 15, 7, 1},
        // Line breaks count as CR LF; a limit between CR and LF leaves the break out.
        {"comment 251", kFormComment, QString(100, 'x') + U("\n") + QString(149, 'y'),
         "「作者からの一言」", 250, 249, 1},
        {"comment limit inside a break", kFormComment, QString(249, 'x') + U("\nz"),
         "「作者からの一言」", 250, 249, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedFormDlg& dlg = StartNew(true);
        FillValid();
        SetWidgetText(dlg.item(c.id), c.text);
        const FormRecord before = dlg.document().record();
        for (int command : {kCmdSaveForm, kCmdSaveFormAs, kCmdConvert}) {
            prompts_.messageAnswers = {MessageResult::Ok};
            Line(dlg, kFormMail1)->setFocus();
            dlg.OnCommand(command);
            ASSERT_EQ(prompts_.messages.size(), 1u) << command;
            const MessageCall& box = prompts_.messages.back();
            EXPECT_TRUE(box.text.contains(U(c.field))) << box.text.toStdString();
            EXPECT_TRUE(box.text.contains(QString::number(c.limit) + U(" バイト")))
                << box.text.toStdString();
            EXPECT_EQ(box.caption, U("ｴﾗｰﾒｯｾｰｼﾞ"));
            EXPECT_EQ(box.icon, MessageIcon::Warning);
            EXPECT_EQ(QApplication::focusWidget(), dlg.item(c.id)) << command;
            if (auto* line = qobject_cast<QLineEdit*>(dlg.item(c.id))) {
                EXPECT_EQ(line->selectionStart(), c.selectedFrom);
                EXPECT_EQ(line->selectedText().size(), c.selected);
            } else {
                const QTextCursor cursor = Comment(dlg)->textCursor();
                EXPECT_EQ(cursor.selectionStart(), c.selectedFrom);
                EXPECT_EQ(cursor.selectionEnd() - cursor.selectionStart(), c.selected);
            }
            prompts_.messages.clear();
        }
        EXPECT_TRUE(prompts_.fileDialogs.empty());
        EXPECT_TRUE(dlg.confirmations.empty());
        EXPECT_EQ(std::memcmp(&before, &dlg.document().record(), sizeof before), 0)
            << "the record is untouched";
        EXPECT_EQ(WidgetText(dlg.item(c.id)), FromWidgetLineBreaks(c.text));
    }
}

}  // namespace
}  // namespace quendal
