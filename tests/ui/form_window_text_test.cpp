// The form window: a text the record cannot take stops the command; nothing is cut.
#include "tests/ui/form_window_fixture.h"

namespace quendal {
namespace {

using namespace form_window_test;

// ---- characters CP932 cannot hold -----------------------------------------------------------

TEST_F(FormWindowTest, AnUnencodableCharacterStopsSaveAndConvert) {
    struct Case {
        Field id;
        const char* text;
        const char* character;
        const char* field;
    };
    const Case cases[] = {
        {Field::Name, "見本😀", "😀", "「名前」"},
        {Field::Comment, "一行目\n𠮷野家", "𠮷", "「作者からの一言」"},
        {Field::Phone, "03-0000-0000\u2603", "\u2603", "「電話番号」"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WatchedFormWindow& dlg = StartNew(true);
        FillValid();
        SetWidgetText(dlg.fieldWidget(c.id), U(c.text));
        const auto commands = {"actionSave", "actionSaveAs", "actionConvert"};
        for (const char* command : commands) {
            prompts_.messageAnswers = {MessageResult::Ok};
            Line(dlg, Field::Mail1)->setFocus();
            MenuAction(&dlg, command)->trigger();
            ASSERT_FALSE(prompts_.messages.empty());
            const QString& text = prompts_.messages.back().text;
            EXPECT_TRUE(text.contains(U(c.character))) << text.toStdString();
            EXPECT_TRUE(text.contains(U(c.field))) << text.toStdString();
            EXPECT_EQ(prompts_.messages.back().icon, MessageIcon::Warning);
            EXPECT_EQ(QApplication::focusWidget(), dlg.fieldWidget(c.id)) << command;
        }
        EXPECT_TRUE(prompts_.fileDialogs.empty());
        EXPECT_TRUE(dlg.confirmations.empty());
        prompts_.messages.clear();
    }
}

TEST_F(FormWindowTest, TheOffendingCharacterIsSelected) {
    FormWindow& dlg = StartNew(true);
    FillValid();
    SetWidgetText(Line(dlg, Field::Name), U("ab😀cd"));
    prompts_.messageAnswers = {MessageResult::Ok};
    dlg.convert();
    EXPECT_EQ(Line(dlg, Field::Name)->selectedText(), U("😀"));

    // In the comment, past a line break (CR LF in the record, one character in the widget).
    SetWidgetText(Line(dlg, Field::Name), U("abcd"));
    SetWidgetText(Comment(dlg), U("一行目\r\n二行目𠮷です"));
    prompts_.messageAnswers = {MessageResult::Ok};
    dlg.convert();
    EXPECT_EQ(QApplication::focusWidget(), Comment(dlg));
    EXPECT_EQ(Comment(dlg)->textCursor().selectedText(), U("𠮷"));
}

// ---- text longer than its field -------------------------------------------------------------

// Nothing is cut: "100-0001" was once saved as "100-000". A text too long for its field stops
// Save, Save As and Convert with a box that names the field and its limit in bytes, the focus on
// the control and what does not fit selected.
TEST_F(FormWindowTest, TextThatDoesNotFitStopsSaveSaveAsAndConvert) {
    const struct {
        const char* what;
        Field id;
        QString text;
        const char* field;
        int limit;
        int selectedFrom;  // in the control's characters
        int selected;
    } cases[] = {
        {"name 101", Field::Name, QString(101, 'a'), "「名前」", 100, 100, 1},
        {"postal code 9", Field::PostalCode, U("100-00012"), "「郵便番号」", 8, 8, 1},
        {"phone 16", Field::Phone, QString(16, '9'), "「電話番号」", 15, 15, 1},
        // A double-byte character across the limit goes whole, lead bytes F0-FC too.
        {"name 99 and a double-byte character", Field::Name, QString(99, 'a') + U("漢字"),
         "「名前」", 100, 99, 2},
        {"name 99 and lead byte FB", Field::Name, QString(99, 'a') + U("髙"), "「名前」", 100, 99,
         1},
        {"phone eight lead byte FB", Field::Phone, U("髙髙髙髙髙髙髙髙"), "「電話番号」", 15, 7, 1},
        // Line breaks count as CR LF; a limit between CR and LF leaves the break out.
        {"comment 251", Field::Comment, QString(100, 'x') + U("\n") + QString(149, 'y'),
         "「作者からの一言」", 250, 249, 1},
        {"comment limit inside a break", Field::Comment, QString(249, 'x') + U("\nz"),
         "「作者からの一言」", 250, 249, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedFormWindow& dlg = StartNew(true);
        FillValid();
        SetWidgetText(dlg.fieldWidget(c.id), c.text);
        const FormRecord before = dlg.document().record();
        for (const char* command : {"actionSave", "actionSaveAs", "actionConvert"}) {
            prompts_.messageAnswers = {MessageResult::Ok};
            Line(dlg, Field::Mail1)->setFocus();
            MenuAction(&dlg, command)->trigger();
            ASSERT_EQ(prompts_.messages.size(), 1u) << command;
            const MessageCall& box = prompts_.messages.back();
            EXPECT_TRUE(box.text.contains(U(c.field))) << box.text.toStdString();
            EXPECT_TRUE(box.text.contains(QString::number(c.limit) + U(" バイト")))
                << box.text.toStdString();
            EXPECT_EQ(box.caption, U("ｴﾗｰﾒｯｾｰｼﾞ"));
            EXPECT_EQ(box.icon, MessageIcon::Warning);
            EXPECT_EQ(QApplication::focusWidget(), dlg.fieldWidget(c.id)) << command;
            if (auto* line = qobject_cast<QLineEdit*>(dlg.fieldWidget(c.id))) {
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
        EXPECT_EQ(WidgetText(dlg.fieldWidget(c.id)), FromWidgetLineBreaks(c.text));
    }
}

}  // namespace
}  // namespace quendal
