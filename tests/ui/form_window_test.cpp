// The form window: start-up, edit tracking and the copy between controls and record.
#include <QStyle>
#include <QStyleOption>
#include <set>

#include "tests/ui/form_window_fixture.h"

namespace quendal {
namespace {

using namespace form_window_test;

// ---- start-up and the four operations -------------------------------------------------------

TEST_F(FormWindowTest, StartsWithNoFormOpen) {
    FormWindow& dlg = Start();
    EXPECT_EQ(dlg.document().state(), DocState::None);
    EXPECT_FALSE(dlg.document().modified());
    EXPECT_TRUE(dlg.document().path().empty());
    EXPECT_EQ(dlg.windowTitle(), U("Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"));
    EXPECT_EQ(VersionLabel(dlg)->text(), U("01.02.27版"));
    EXPECT_EQ(dlg.formTemplate().versionText, Sjis("01.02.27版"));
    EXPECT_TRUE(dlg.newKindButton()->isChecked());
    EXPECT_FALSE(dlg.changeKindButton()->isChecked());
    EXPECT_FALSE(dlg.newKindButton()->isEnabled());
    EXPECT_FALSE(dlg.changeKindButton()->isEnabled());
    for (Field id : kFieldsShown) EXPECT_FALSE(dlg.fieldWidget(id)->isEnabled()) << id;
    for (Field id : kEditFields) EXPECT_EQ(WidgetText(dlg.fieldWidget(id)), QString()) << id;
    for (Field id : kCheckFields) EXPECT_FALSE(Item<QCheckBox>(id)->isChecked()) << id;
    ASSERT_EQ(Prefectures(dlg)->count(), 48);
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 0);
    EXPECT_EQ(Prefectures(dlg)->itemText(13), U("東京都"));
    EXPECT_EQ(Prefectures(dlg)->itemText(47), U("沖縄県"));
}

// The field table and the window agree: each field has a widget of its own that fits its kind,
// and every widget a person types into or clicks in the form shows one field.
TEST_F(FormWindowTest, EveryFieldHasOneWidgetAndEveryWidgetOneField) {
    FormWindow& dlg = Start();
    std::set<QWidget*> widgets;
    for (const FormField& f : FormFields()) {
        SCOPED_TRACE(f.key);
        QWidget* widget = dlg.fieldWidget(f.field);
        ASSERT_NE(widget, nullptr);
        if (IsLaterSlot(f)) continue;
        EXPECT_TRUE(widgets.insert(widget).second) << "shared with another field";
        switch (f.kind) {
            case FieldKind::Kind:
                EXPECT_EQ(widget->findChildren<QRadioButton*>().size(), 2);
                break;
            case FieldKind::Flag:
                EXPECT_NE(qobject_cast<QCheckBox*>(widget), nullptr);
                break;
            case FieldKind::Text:
                EXPECT_TRUE(qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget));
                break;
            case FieldKind::CommentSlot:
                EXPECT_NE(qobject_cast<QPlainTextEdit*>(widget), nullptr);
                break;
        }
    }
    EXPECT_EQ(widgets.size(), kFieldCount);
    for (QWidget* input : dlg.formArea()->findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(input) && !qobject_cast<QPlainTextEdit*>(input) &&
            !qobject_cast<QAbstractButton*>(input) && !qobject_cast<QComboBox*>(input))
            continue;
        if (qobject_cast<QLineEdit*>(input) && qobject_cast<QComboBox*>(input->parent()))
            continue;  // a list's own inner edit
        const std::optional<Field> field = dlg.fieldOf(input);
        ASSERT_TRUE(field) << input->metaObject()->className() << " "
                           << input->objectName().toStdString();
        QWidget* shown = dlg.fieldWidget(*field);
        EXPECT_TRUE(shown == input || shown->isAncestorOf(input)) << *field;
    }
}

// The focus frame is drawn from the start and after a click, not only once Tab was pressed.
TEST_F(FormWindowTest, TheFocusFrameShowsAfterAClick) {
    FormWindow& dlg = StartNew(true);
    for (QAbstractButton* button : dlg.formArea()->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->isEnabled()) continue;
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2));
        button->setFocus(Qt::MouseFocusReason);
        QStyleOption option;
        option.initFrom(button);
        EXPECT_TRUE(option.state & QStyle::State_HasFocus) << button->text().toStdString();
        EXPECT_TRUE(option.state & QStyle::State_KeyboardFocusChange)
            << button->text().toStdString();
    }
}

TEST_F(FormWindowTest, WithoutATemplateTheVersionLabelIsEmpty) {
    WriteTemplate("");
    FormWindow& dlg = Start();
    EXPECT_EQ(VersionLabel(dlg)->text(), QString());
    EXPECT_TRUE(dlg.formTemplate().lines.empty());
}

TEST_F(FormWindowTest, SaveSaveAsAndConvertDoNothingBeforeAForm) {
    WatchedFormWindow& dlg = Start();
    dlg.document().SetModified(true);  // as after a refused Open: still nothing to act on
    dlg.saveForm();
    dlg.saveFormAs();
    dlg.convert();
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_TRUE(prompts_.fileDialogs.empty());
    EXPECT_TRUE(dlg.confirmations.empty());
    EXPECT_EQ(dlg.document().state(), DocState::None);
    EXPECT_TRUE(dlg.document().modified());
}

TEST_F(FormWindowTest, NewEnablesEverythingButTheAuthorNumber) {
    FormWindow& dlg = Start();
    dlg.document().SetModified(true);
    prompts_.messageAnswers = {MessageResult::No};
    dlg.newForm();
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);
    EXPECT_FALSE(dlg.document().modified());
    EXPECT_TRUE(dlg.newKindButton()->isEnabled());
    EXPECT_TRUE(dlg.changeKindButton()->isEnabled());
    for (Field id : kFieldsShown)
        EXPECT_EQ(dlg.fieldWidget(id)->isEnabled(), id != Field::AuthorNumber) << id;
}

TEST_F(FormWindowTest, KindRadiosSwitchTheAuthorNumberAndKeepItsText) {
    FormWindow& dlg = StartNew();
    SetWidgetText(Line(dlg, Field::AuthorNumber), U("123456"));
    QTest::mouseClick(dlg.changeKindButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.changeKindButton()->isChecked());
    EXPECT_TRUE(Line(dlg, Field::AuthorNumber)->isEnabled());
    EXPECT_TRUE(dlg.document().modified());

    dlg.document().SetModified(false);
    QTest::mouseClick(dlg.newKindButton(), Qt::LeftButton);
    EXPECT_FALSE(Line(dlg, Field::AuthorNumber)->isEnabled());
    EXPECT_EQ(Line(dlg, Field::AuthorNumber)->text(), U("123456"));
    EXPECT_TRUE(dlg.document().modified());
}

// A box clicked back, a kind chosen back: the form is as it was, and so is its flag.
TEST_F(FormWindowTest, AControlSetBackIsNoEdit) {
    FormWindow& dlg = StartNew();
    for (Field id : kCheckFields) {
        QTest::mouseClick(Item<QCheckBox>(id), Qt::LeftButton);
        EXPECT_TRUE(dlg.document().modified()) << id;
        EXPECT_TRUE(dlg.isWindowModified()) << id;
        QTest::mouseClick(Item<QCheckBox>(id), Qt::LeftButton);
        EXPECT_FALSE(Item<QCheckBox>(id)->isChecked()) << id;
        EXPECT_FALSE(dlg.document().modified()) << id;
        EXPECT_FALSE(dlg.isWindowModified()) << id;
    }
    QTest::mouseClick(dlg.changeKindButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.document().modified());
    QTest::mouseClick(dlg.newKindButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.document().modified());
    Prefectures(dlg)->setCurrentIndex(12);
    EXPECT_TRUE(dlg.document().modified());
    Prefectures(dlg)->setCurrentIndex(0);
    EXPECT_FALSE(dlg.document().modified());
}

TEST_F(FormWindowTest, TabbingThroughTheFieldsIsNoEdit) {
    FormWindow& dlg = StartNew(true);
    Line(dlg, Field::Name)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), Line(dlg, Field::Name));
    // Tab order is template order; the disabled author number is skipped.
    const Field order[] = {Field::NameHidden,    Field::NameReading,   Field::NameReadingHidden,
                           Field::Handle1,       Field::Handle1Hidden, Field::Handle2,
                           Field::Handle2Hidden, Field::Mail1,         Field::Mail1Hidden,
                           Field::Mail2,         Field::Mail2Hidden,   Field::Url1,
                           Field::Url1Hidden,    Field::Url2,          Field::Url2Hidden,
                           Field::Comment,       Field::PostalCode,    Field::Prefecture,
                           Field::City,          Field::Street,        Field::Building,
                           Field::Phone};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    for (Field id : order) {
        EXPECT_EQ(QApplication::focusWidget(), dlg.fieldWidget(id)) << id;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_FALSE(dlg.document().modified()) << "the focus went round, nothing was typed";
    EXPECT_FALSE(dlg.isWindowModified());
}

// The flag and the title's mark follow each keystroke: typing marks the form at once, typing
// back to the text it was opened or saved with clears it.
TEST_F(FormWindowTest, EachKeystrokeMovesTheMark) {
    FormRecord r;
    StoreText(r.name, Sjis("見本"));
    WriteForm("f.zrg", Sjis("01.02.27版"), r);
    WatchedFormWindow& dlg = StartNew(true);
    for (Field id : {Field::Name, Field::Comment, Field::Phone}) {
        dlg.fieldWidget(id)->setFocus(Qt::TabFocusReason);
        Type(dlg.fieldWidget(id), U("本"));
        EXPECT_TRUE(dlg.document().modified()) << id;
        EXPECT_TRUE(dlg.isWindowModified()) << id;
        QTest::keyClick(dlg.fieldWidget(id), Qt::Key_Backspace);
        EXPECT_FALSE(dlg.document().modified()) << id;
        EXPECT_FALSE(dlg.isWindowModified()) << id;
    }
    prompts_.fileAnswers = {Path("f.zrg")};
    dlg.openForm();
    Line(dlg, Field::Name)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Line(dlg, Field::Name), Qt::Key_End);
    Type(Line(dlg, Field::Name), U("x"));
    EXPECT_TRUE(dlg.isWindowModified());
    QTest::keyClick(Line(dlg, Field::Name), Qt::Key_Backspace);
    EXPECT_FALSE(dlg.isWindowModified()) << "back to the file's text";
    Type(Line(dlg, Field::Name), U("y"));
    dlg.saveForm();
    EXPECT_FALSE(dlg.isWindowModified());
    QTest::keyClick(Line(dlg, Field::Name), Qt::Key_Backspace);
    EXPECT_TRUE(dlg.isWindowModified()) << "the saved text is the one to come back to";
}

// Looking at the menus, a drop-down list or another window changes nothing.
TEST_F(FormWindowTest, MenusListsAndOtherWindowsChangeNothing) {
    WatchedFormWindow& dlg = StartNew(true);
    Line(dlg, Field::Name)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(&dlg, Qt::Key_F, Qt::AltModifier);
    QMenu* menu = dlg.menuBar()->actions().front()->menu();
    ASSERT_TRUE(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTest::keyClick(dlg.menuBar(), Qt::Key_Escape);
    Prefectures(dlg)->setFocus(Qt::TabFocusReason);
    Prefectures(dlg)->showPopup();
    Prefectures(dlg)->hidePopup();
    prompts_.fileAnswers = {QString()};  // Open's file dialog cancelled
    dlg.openForm();
    // ﾒｰﾙ設定 and the about box, closed again as they came.
    for (auto open : {&FormWindow::showMailSettings, &FormWindow::showAbout}) {
        testing::AnswerNext<QDialog>([](QDialog& window) { window.close(); });
        (dlg.*open)();
    }
    EXPECT_FALSE(dlg.document().modified());
    EXPECT_FALSE(dlg.isWindowModified());
    dlg.close();
    EXPECT_TRUE(prompts_.messages.empty()) << "no save prompt";
}

// Typing that still sits in the focused field is an edit like any: closing by the close box
// (Alt+F4 takes the same road), ﾌｧｲﾙ → 終了 by mouse and by key, New and Open all ask first.
TEST_F(FormWindowTest, TypingInTheFocusedFieldCountsBeforeClosingNewAndOpen) {
    const struct {
        const char* what;
        std::function<void(WatchedFormWindow&)> act;
    } ways[] = {
        {"close box", [](WatchedFormWindow& dlg) { dlg.close(); }},
        {"exit by mouse",
         [](WatchedFormWindow& dlg) {
             QMenuBar* bar = dlg.menuBar();
             QAction* file = bar->actions().front();
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
             QMenu* menu = file->menu();
             ASSERT_TRUE(menu->isVisible());
             QAction* exit = MenuAction(bar, "actionQuit");
             QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exit).center());
         }},
        {"exit by key",
         [](WatchedFormWindow& dlg) {
             QTest::keyClick(&dlg, Qt::Key_F, Qt::AltModifier);
             QMenu* menu = dlg.menuBar()->actions().front()->menu();
             ASSERT_TRUE(menu->isVisible());
             QTest::keyClick(menu, Qt::Key_X);
         }},
        {"new", [](WatchedFormWindow& dlg) { dlg.newForm(); }},
        {"open", [](WatchedFormWindow& dlg) { dlg.openForm(); }},
    };
    for (const auto& way : ways) {
        for (Field id : {Field::Name, Field::Comment}) {
            SCOPED_TRACE(std::string(way.what) + " " + RowOf(id).key);
            WatchedFormWindow& dlg = StartNew(true);
            dlg.fieldWidget(id)->setFocus(Qt::TabFocusReason);
            Type(dlg.fieldWidget(id), U("見本"));
            ASSERT_TRUE(dlg.document().modified());
            prompts_.messageAnswers = {MessageResult::Cancel};
            way.act(dlg);
            ASSERT_EQ(prompts_.messages.size(), 1u);
            EXPECT_EQ(prompts_.messages[0].buttons, MessageButtons::YesNoCancel);
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(WidgetText(dlg.fieldWidget(id)), U("見本")) << "nothing is lost";
            prompts_.messages.clear();
        }
    }
}

// Only typing counts: a field that only had the focus, or whose typing was saved, or that the
// program filled itself, asks nothing.
TEST_F(FormWindowTest, AFocusedFieldWithoutNewTypingAsksNothing) {
    FormRecord r;
    StoreText(r.name, Sjis("見本"));
    WriteForm("f.zrg", Sjis("01.02.27版"), r);
    WatchedFormWindow& dlg = StartNew(true);
    Line(dlg, Field::Name)->setFocus(Qt::TabFocusReason);
    dlg.newForm();  // focused, nothing typed
    Type(Line(dlg, Field::Name), U("ab"));
    QTest::keyClick(Line(dlg, Field::Name), Qt::Key_Backspace);
    QTest::keyClick(Line(dlg, Field::Name), Qt::Key_Backspace);
    dlg.newForm();  // typed and taken back
    Type(Line(dlg, Field::Name), U("x"));
    prompts_.fileAnswers = {Path("typed.zrg"), Path("f.zrg")};
    dlg.saveFormAs();  // the typing is saved
    dlg.openForm();    // the field now shows the file's text, set by the program
    EXPECT_EQ(Line(dlg, Field::Name)->text(), U("見本"));
    ASSERT_EQ(QApplication::focusWidget(), Line(dlg, Field::Name));
    dlg.close();
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(FormWindowTest, EscapeAndEnterDoNotCloseTheWindow) {
    FormWindow& dlg = StartNew(true);
    Line(dlg, Field::Name)->setFocus();
    QTest::keyClick(Line(dlg, Field::Name), Qt::Key_Escape);
    QTest::keyClick(Line(dlg, Field::Name), Qt::Key_Return);
    QTest::keyClick(Line(dlg, Field::Name), Qt::Key_Enter);
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Line(dlg, Field::Name)->text(), QString());
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(FormWindowTest, EnterInTheCommentBreaksTheLineStoredAsCrLf) {
    FormWindow& dlg = StartNew(true);
    Comment(dlg)->setFocus();
    Type(Comment(dlg), U("一行目"));
    QTest::keyClick(Comment(dlg), Qt::Key_Return);
    Type(Comment(dlg), U("二行目"));
    EXPECT_EQ(Comment(dlg)->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_TRUE(dlg.fieldsToRecord());
    EXPECT_EQ(TextOf(dlg.document().record().comment[0]), Sjis("一行目\r\n二行目"));
}

TEST_F(FormWindowTest, ControlsToRecordCopiesEveryControl) {
    FormWindow& dlg = StartNew();
    dlg.changeKindButton()->setChecked(true);
    int n = 0;
    for (Field id : kEditFields) {
        if (id != Field::Comment)
            SetWidgetText(dlg.fieldWidget(id), QStringLiteral("v%1").arg(++n));
    }
    SetWidgetText(Comment(dlg), U("コメント"));
    Prefectures(dlg)->setCurrentIndex(47);
    for (Field id : {Field::NameHidden, Field::Handle2Hidden, Field::Url1Hidden})
        Item<QCheckBox>(id)->setChecked(true);
    ASSERT_TRUE(dlg.fieldsToRecord());

    const FormRecord& r = dlg.document().record();
    EXPECT_EQ(r.kind, FormKind::Change);
    const std::pair<std::string_view, const char*> texts[] = {
        {TextOf(r.authorNumber), "v1"}, {TextOf(r.name), "v2"},    {TextOf(r.nameReading), "v3"},
        {TextOf(r.handle1), "v4"},      {TextOf(r.handle2), "v5"}, {TextOf(r.mail1), "v6"},
        {TextOf(r.mail2), "v7"},        {TextOf(r.url1), "v8"},    {TextOf(r.url2), "v9"},
        {TextOf(r.postalCode), "v10"},  {TextOf(r.city), "v11"},   {TextOf(r.street), "v12"},
        {TextOf(r.building), "v13"},    {TextOf(r.phone), "v14"},
    };
    for (const auto& [got, want] : texts) EXPECT_EQ(got, want);
    EXPECT_EQ(TextOf(r.prefecture), Sjis("沖縄県"));
    EXPECT_EQ(TextOf(r.comment[0]), Sjis("コメント"));
    EXPECT_EQ(
        (std::vector<int32_t>{r.nameHidden, r.nameReadingHidden, r.handle1Hidden, r.handle2Hidden,
                              r.mail1Hidden, r.mail2Hidden, r.url1Hidden, r.url2Hidden}),
        (std::vector<int32_t>{1, 0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(TextOf(dlg.document().version()), Sjis("01.02.27版"));

    Prefectures(dlg)->setCurrentIndex(0);
    ASSERT_TRUE(dlg.fieldsToRecord());
    EXPECT_EQ(TextOf(dlg.document().record().prefecture), "");
}

// A field holds its width less the NUL, counted in CP932 bytes (a double-byte character takes
// two). What fits is stored whole; see TextThatDoesNotFitStopsSaveSaveAsAndConvert for the rest.
TEST_F(FormWindowTest, TextThatFitsItsFieldIsStoredWhole) {
    const struct {
        const char* what;
        Field id;
        QString text;
    } cases[] = {
        {"name 100 bytes", Field::Name, QString(100, QLatin1Char('a'))},
        {"name 98 and a double-byte character", Field::Name, QString(98, 'a') + U("漢")},
        {"name 98 and lead byte FA", Field::Name, QString(98, 'a') + U("﨑")},
        {"postal code with its hyphen", Field::PostalCode, U("100-0001")},
        {"author number PA and six digits", Field::AuthorNumber, U("PA123456")},
        {"phone 15", Field::Phone, QString(15, '9')},
        {"phone seven lead byte FB and one", Field::Phone, U("髙髙髙髙髙髙髙9")},
        {"comment 250 with a line break", Field::Comment,
         QString(100, 'x') + U("\r\n") + QString(148, 'y')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FormWindow& dlg = StartNew();
        SetWidgetText(dlg.fieldWidget(c.id), c.text);
        ASSERT_TRUE(dlg.fieldsToRecord());
        EXPECT_EQ(TextOf(dlg.document().record(), RowOf(c.id)), ToCp932(c.text).value());
    }
}

TEST_F(FormWindowTest, FormVersionKeepsTheTemplatesBytes) {
    // A first line whose last eleven bytes begin and end inside double-byte characters.
    const std::string first = Sjis("版版版版版版") + "]";
    WriteTemplate(first + "\r\n[お名前]\r\n");
    FormWindow& dlg = StartNew();
    const std::string version = first.substr(first.size() - 11, 10);
    ASSERT_EQ(dlg.formTemplate().versionText, version);
    ASSERT_TRUE(dlg.fieldsToRecord());
    EXPECT_EQ(TextOf(dlg.document().version()), version);

    // Saved and opened again, the version matches its own template.
    prompts_.fileAnswers = {Path("cut.zrg"), Path("cut.zrg")};
    dlg.saveFormAs();
    dlg.openForm();
    EXPECT_EQ(dlg.document().state(), DocState::Opened);
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(FormWindowTest, GatheringEmptiesTheExtraCommentSlots) {
    FormWindow& dlg = StartNew();
    StoreText(dlg.document().record().comment[0], "A");
    StoreText(dlg.document().record().comment[1], "B");
    StoreText(dlg.document().record().comment[2], "C");
    dlg.recordToFields();
    EXPECT_EQ(Comment(dlg)->toPlainText(), U("ABC"));
    ASSERT_TRUE(dlg.fieldsToRecord());
    EXPECT_EQ(TextOf(dlg.document().record().comment[0]), "ABC");
    EXPECT_EQ(TextOf(dlg.document().record().comment[1]), "");
    EXPECT_EQ(TextOf(dlg.document().record().comment[2]), "");
}

TEST_F(FormWindowTest, RecordToControlsShowsTheRecord) {
    FormWindow& dlg = StartNew();
    FormRecord& r = dlg.document().record();
    r.kind = static_cast<FormKind>(7);
    StoreText(r.name, Sjis("見本"));
    StoreText(r.mail2, "b@example.jp");
    StoreText(r.comment[0], Sjis("一\r\n二"));
    StoreText(r.prefecture, Sjis("東京"));
    r.nameHidden = 2;
    r.url2Hidden = 1;
    dlg.recordToFields();
    EXPECT_TRUE(dlg.changeKindButton()->isChecked());
    EXPECT_EQ(Line(dlg, Field::Name)->text(), U("見本"));
    EXPECT_EQ(Line(dlg, Field::Mail2)->text(), U("b@example.jp"));
    EXPECT_EQ(Comment(dlg)->toPlainText(), U("一\n二"));
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 13) << "the first entry the text begins";
    EXPECT_TRUE(Check(dlg, Field::NameHidden)->isChecked());
    EXPECT_TRUE(Check(dlg, Field::Url2Hidden)->isChecked());
    EXPECT_FALSE(Check(dlg, Field::Mail1Hidden)->isChecked());
    EXPECT_FALSE(dlg.document().modified());

    r.kind = FormKind::New;
    StoreText(r.prefecture, Sjis("ロンドン"));
    dlg.recordToFields();
    EXPECT_TRUE(dlg.newKindButton()->isChecked());
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 13) << "no entry begins so: left as it was";
    StoreText(r.prefecture, "");
    dlg.recordToFields();
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 0);
}

}  // namespace
}  // namespace quendal
