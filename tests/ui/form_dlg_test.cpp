// The form window: start-up, edit tracking and the copy between controls and record.
#include "tests/ui/form_dlg_fixture.h"

namespace quendal {
namespace {

using namespace form_dlg_test;

// ---- start-up and the four operations -------------------------------------------------------

TEST_F(FormDlgTest, StartsWithNoFormOpen) {
    // Start, not StartNew: the window is looked at before New or Open has run.
    CFormDlg& dlg = Start();
    EXPECT_EQ(dlg.document().state(), DocState::None);
    EXPECT_FALSE(dlg.document().modified());
    EXPECT_TRUE(dlg.document().path().empty());
    EXPECT_EQ(dlg.windowTitle(), U("Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"));
    EXPECT_EQ(VersionLabel(dlg)->text(), U("01.02.27版"));
    // The label shows Unicode, while the template keeps the same text as CP932 bytes.
    EXPECT_EQ(dlg.formTemplate().versionText, Sjis("01.02.27版"));
    // The New kind is already chosen although neither radio can be clicked yet.
    EXPECT_TRUE(Radio(dlg, kFormNewKind)->isChecked());
    EXPECT_FALSE(Radio(dlg, kFormChangeKind)->isChecked());
    EXPECT_FALSE(Radio(dlg, kFormNewKind)->isEnabled());
    EXPECT_FALSE(Radio(dlg, kFormChangeKind)->isEnabled());
    for (int id : kFieldIds) EXPECT_FALSE(dlg.item(id)->isEnabled()) << id;
    for (int id : kEditIds) EXPECT_EQ(WidgetText(dlg.item(id)), QString()) << id;
    for (int id : kCheckIds) EXPECT_FALSE(Item<QCheckBox>(id)->isChecked()) << id;
    // Entry 0 stands for no prefecture and the 47 prefectures follow, so an index equals the
    // prefecture's place in the list: 13 is 東京都 and 47, the last, is 沖縄県.
    ASSERT_EQ(Prefectures(dlg)->count(), 48);
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 0);
    EXPECT_EQ(Prefectures(dlg)->itemText(13), U("東京都"));
    EXPECT_EQ(Prefectures(dlg)->itemText(47), U("沖縄県"));
}

TEST_F(FormDlgTest, WithoutATemplateTheVersionLabelIsEmpty) {
    // The file exists but is empty, which keeps Start from copying the sample over.
    WriteTemplate("");
    CFormDlg& dlg = Start();
    EXPECT_EQ(VersionLabel(dlg)->text(), QString());
    EXPECT_TRUE(dlg.formTemplate().lines.empty());
}

// The three commands are run one after another and checked together: no message, no file dialog,
// no hand-over to the confirmation.
TEST_F(FormDlgTest, SaveSaveAsAndConvertDoNothingBeforeAForm) {
    WatchedFormDlg& dlg = Start();
    dlg.document().SetModified(true);  // as after a refused Open: still nothing to act on
    dlg.OnSaveForm();
    dlg.OnSaveFormAs();
    dlg.OnConvert();
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_TRUE(prompts_.fileDialogs.empty());
    EXPECT_TRUE(dlg.confirmations.empty());
    EXPECT_EQ(dlg.document().state(), DocState::None);
    // The flag is still set, so none of the commands took itself for a finished save.
    EXPECT_TRUE(dlg.document().modified());
}

// New asks about unsaved edits on the strength of the flag alone, even in state None. The answer
// No lets it go on without saving, and TearDown fails the test if the question never came.
TEST_F(FormDlgTest, NewEnablesEverythingButTheAuthorNumber) {
    CFormDlg& dlg = Start();
    dlg.document().SetModified(true);
    prompts_.messageAnswers = {MessageResult::No};
    dlg.OnNewForm();
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);
    EXPECT_FALSE(dlg.document().modified());
    EXPECT_TRUE(Radio(dlg, kFormNewKind)->isEnabled());
    EXPECT_TRUE(Radio(dlg, kFormChangeKind)->isEnabled());
    // The comparison gives false for the author number and true for the other 23 ids, so one loop
    // checks both sides.
    for (int id : kFieldIds) EXPECT_EQ(dlg.item(id)->isEnabled(), id != kFormAuthorNumber) << id;
}

// The author number can be typed only while the kind is Change. Going back to New disables the
// field but does not clear it, so a user who changes the kind twice loses nothing.
TEST_F(FormDlgTest, KindRadiosSwitchTheAuthorNumberAndKeepItsText) {
    CFormDlg& dlg = StartNew();
    SetWidgetText(Line(dlg, kFormAuthorNumber), U("123456"));
    QTest::mouseClick(Radio(dlg, kFormChangeKind), Qt::LeftButton);
    EXPECT_TRUE(Radio(dlg, kFormChangeKind)->isChecked());
    EXPECT_TRUE(Line(dlg, kFormAuthorNumber)->isEnabled());
    EXPECT_TRUE(dlg.document().modified());

    // Cleared by hand, so that the flag seen at the end must come from the second click.
    dlg.document().SetModified(false);
    QTest::mouseClick(Radio(dlg, kFormNewKind), Qt::LeftButton);
    EXPECT_FALSE(Line(dlg, kFormAuthorNumber)->isEnabled());
    EXPECT_EQ(Line(dlg, kFormAuthorNumber)->text(), U("123456"));
    EXPECT_TRUE(dlg.document().modified());
}

// A box clicked back, a kind chosen back: the form is as it was, and so is its flag.
TEST_F(FormDlgTest, AControlSetBackIsNoEdit) {
    CFormDlg& dlg = StartNew();
    // Each box is clicked on and off before the next one, so a failure names the box whose return
    // did not clear the flag. isWindowModified is checked beside the document's flag because the
    // title's mark has to follow it both ways.
    for (int id : kCheckIds) {
        QTest::mouseClick(Item<QCheckBox>(id), Qt::LeftButton);
        EXPECT_TRUE(dlg.document().modified()) << id;
        EXPECT_TRUE(dlg.isWindowModified()) << id;
        QTest::mouseClick(Item<QCheckBox>(id), Qt::LeftButton);
        EXPECT_FALSE(Item<QCheckBox>(id)->isChecked()) << id;
        EXPECT_FALSE(dlg.document().modified()) << id;
        EXPECT_FALSE(dlg.isWindowModified()) << id;
    }
    QTest::mouseClick(Radio(dlg, kFormChangeKind), Qt::LeftButton);
    EXPECT_TRUE(dlg.document().modified());
    QTest::mouseClick(Radio(dlg, kFormNewKind), Qt::LeftButton);
    EXPECT_FALSE(dlg.document().modified());
    // The list follows the same rule when its index is set by code: 12 differs from the fresh
    // form's 0, and setting 0 again ends the edit.
    Prefectures(dlg)->setCurrentIndex(12);
    EXPECT_TRUE(dlg.document().modified());
    Prefectures(dlg)->setCurrentIndex(0);
    EXPECT_FALSE(dlg.document().modified());
}

// Walks the focus through the whole form with the Tab key. The walk also proves that Tab leaves
// the comment box, where a plain QPlainTextEdit would insert a tab character and so mark the form.
TEST_F(FormDlgTest, TabbingThroughTheFieldsIsNoEdit) {
    CFormDlg& dlg = StartNew(true);
    Line(dlg, kFormName)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), Line(dlg, kFormName));
    // Tab order is template order; the disabled author number is skipped.
    const int order[] = {kFormNameHidden,    kFormNameReading,   kFormNameReadingHidden,
                         kFormHandle1,       kFormHandle1Hidden, kFormHandle2,
                         kFormHandle2Hidden, kFormMail1,         kFormMail1Hidden,
                         kFormMail2,         kFormMail2Hidden,   kFormUrl1,
                         kFormUrl1Hidden,    kFormUrl2,          kFormUrl2Hidden,
                         kFormComment,       kFormPostalCode,    kFormPrefecture,
                         kFormCity,          kFormStreet,        kFormBuilding,
                         kFormPhone};
    // This Tab leaves the name field. Each pass below then checks where the focus landed before
    // pressing Tab again, so the 22 ids are the 24 fields less the author number and the name.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    for (int id : order) {
        EXPECT_EQ(QApplication::focusWidget(), dlg.item(id)) << id;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_FALSE(dlg.document().modified()) << "the focus went round, nothing was typed";
    EXPECT_FALSE(dlg.isWindowModified());
}

// The flag and the title's mark follow each keystroke: typing marks the form at once, typing
// back to the text it was opened or saved with clears it.
TEST_F(FormDlgTest, EachKeystrokeMovesTheMark) {
    FormRecord r;
    StoreText(r.name, Sjis("見本"));
    // The version is the sample template's own, so opening the file later raises no message.
    WriteForm("f.zrg", Sjis("01.02.27版"), r);
    WatchedFormDlg& dlg = StartNew(true);
    // Single-line fields and the multi-line comment are different widget classes that report
    // changes separately, so both are tried.
    for (int id : {kFormName, kFormComment, kFormPhone}) {
        dlg.item(id)->setFocus(Qt::TabFocusReason);
        // One committed character, so the single Backspace below brings back the empty text.
        Type(dlg.item(id), U("本"));
        EXPECT_TRUE(dlg.document().modified()) << id;
        EXPECT_TRUE(dlg.isWindowModified()) << id;
        QTest::keyClick(dlg.item(id), Qt::Key_Backspace);
        EXPECT_FALSE(dlg.document().modified()) << id;
        EXPECT_FALSE(dlg.isWindowModified()) << id;
    }
    // The form is unmodified by now, so Open goes straight to the file dialog and needs just this
    // one answer.
    prompts_.fileAnswers = {Path("f.zrg")};
    dlg.OnOpenForm();
    Line(dlg, kFormName)->setFocus(Qt::TabFocusReason);
    // Focus by Tab selects the whole text of a line edit. End drops the selection, so the x is
    // added behind 見本 and does not replace it.
    QTest::keyClick(Line(dlg, kFormName), Qt::Key_End);
    Type(Line(dlg, kFormName), U("x"));
    EXPECT_TRUE(dlg.isWindowModified());
    QTest::keyClick(Line(dlg, kFormName), Qt::Key_Backspace);
    EXPECT_FALSE(dlg.isWindowModified()) << "back to the file's text";
    Type(Line(dlg, kFormName), U("y"));
    // The form was opened from a file, so Save writes there without a file dialog. From here on
    // 見本y is the unedited text, and the Backspace that gives 見本 again counts as an edit.
    dlg.OnSaveForm();
    EXPECT_FALSE(dlg.isWindowModified());
    QTest::keyClick(Line(dlg, kFormName), Qt::Key_Backspace);
    EXPECT_TRUE(dlg.isWindowModified()) << "the saved text is the one to come back to";
}

// Looking at the menus, a drop-down list or another window changes nothing.
TEST_F(FormDlgTest, MenusListsAndOtherWindowsChangeNothing) {
    WatchedFormDlg& dlg = StartNew(true);
    Line(dlg, kFormName)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(&dlg, Qt::Key_F, Qt::AltModifier);
    QMenu* menu = dlg.menuBar()->actions().front()->menu();
    ASSERT_TRUE(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTest::keyClick(dlg.menuBar(), Qt::Key_Escape);
    Prefectures(dlg)->setFocus(Qt::TabFocusReason);
    Prefectures(dlg)->showPopup();
    Prefectures(dlg)->hidePopup();
    prompts_.fileAnswers = {QString()};  // Open's file dialog cancelled
    dlg.OnOpenForm();
    // ﾒｰﾙ設定 and the about box, closed again as they came.
    for (auto open : {&CFormDlg::OnMailSettings, &CFormDlg::OnAbout}) {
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
TEST_F(FormDlgTest, TypingInTheFocusedFieldCountsBeforeClosingNewAndOpen) {
    // Each entry is one way to leave the form. An ASSERT inside a lambda ends only that lambda,
    // and the loop below then fails on the missing message.
    const struct {
        const char* what;
        std::function<void(WatchedFormDlg&)> act;
    } ways[] = {
        {"close box", [](WatchedFormDlg& dlg) { dlg.close(); }},
        {"exit by mouse",
         [](WatchedFormDlg& dlg) {
             QMenuBar* bar = dlg.menuBar();
             QAction* file = bar->actions().front();
             // A real click at the middle of the menu's title, since the mouse route is what this
             // entry tests. The item inside is found by its command id and not by its position.
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
             QMenu* menu = file->menu();
             ASSERT_TRUE(menu->isVisible());
             QAction* exit = CommandAction(bar, kCmdExit);
             QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exit).center());
         }},
        {"exit by key",
         [](WatchedFormDlg& dlg) {
             QTest::keyClick(&dlg, Qt::Key_F, Qt::AltModifier);
             QMenu* menu = dlg.menuBar()->actions().front()->menu();
             ASSERT_TRUE(menu->isVisible());
             // X is the item's mnemonic within the open menu.
             QTest::keyClick(menu, Qt::Key_X);
         }},
        {"new", [](WatchedFormDlg& dlg) { dlg.OnNewForm(); }},
        {"open", [](WatchedFormDlg& dlg) { dlg.OnOpenForm(); }},
    };
    for (const auto& way : ways) {
        // Five ways and two kinds of edit widget give ten passes, each with a window of its own.
        for (int id : {kFormName, kFormComment}) {
            SCOPED_TRACE(std::string(way.what) + " " + std::to_string(id));
            WatchedFormDlg& dlg = StartNew(true);
            dlg.item(id)->setFocus(Qt::TabFocusReason);
            Type(dlg.item(id), U("見本"));
            ASSERT_TRUE(dlg.document().modified());
            // Cancel has to stop the action itself, so the window stays visible, the text stays in
            // the field, and Open never reaches a file dialog that would need an answer.
            prompts_.messageAnswers = {MessageResult::Cancel};
            way.act(dlg);
            ASSERT_EQ(prompts_.messages.size(), 1u);
            EXPECT_EQ(prompts_.messages[0].buttons, MessageButtons::YesNoCancel);
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(WidgetText(dlg.item(id)), U("見本")) << "nothing is lost";
            // The list outlives the pass, and the next one again expects exactly one message.
            prompts_.messages.clear();
        }
    }
}

// Only typing counts: a field that only had the focus, or whose typing was saved, or that the
// program filled itself, asks nothing.
TEST_F(FormDlgTest, AFocusedFieldWithoutNewTypingAsksNothing) {
    FormRecord r;
    StoreText(r.name, Sjis("見本"));
    WriteForm("f.zrg", Sjis("01.02.27版"), r);
    WatchedFormDlg& dlg = StartNew(true);
    Line(dlg, kFormName)->setFocus(Qt::TabFocusReason);
    dlg.OnNewForm();  // focused, nothing typed
    // Typed and fully taken back, so the text equals the fresh form's and the New below may not
    // ask.
    Type(Line(dlg, kFormName), U("ab"));
    QTest::keyClick(Line(dlg, kFormName), Qt::Key_Backspace);
    QTest::keyClick(Line(dlg, kFormName), Qt::Key_Backspace);
    dlg.OnNewForm();  // typed and taken back
    Type(Line(dlg, kFormName), U("x"));
    // Used in order: the first is where Save As writes, the second is what Open reads.
    prompts_.fileAnswers = {Path("typed.zrg"), Path("f.zrg")};
    dlg.OnSaveFormAs();  // the typing is saved
    dlg.OnOpenForm();    // the field now shows the file's text, set by the program
    EXPECT_EQ(Line(dlg, kFormName)->text(), U("見本"));
    // The close below tests the intended case only if the focus is still in the field that the
    // program has just filled.
    ASSERT_EQ(QApplication::focusWidget(), Line(dlg, kFormName));
    dlg.close();
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_FALSE(dlg.isVisible());
}

// A plain Qt dialog closes on Escape and presses its default button on Enter. This window must do
// neither, or a stray key in a field would end the work on the form.
TEST_F(FormDlgTest, EscapeAndEnterDoNotCloseTheWindow) {
    CFormDlg& dlg = StartNew(true);
    Line(dlg, kFormName)->setFocus();
    QTest::keyClick(Line(dlg, kFormName), Qt::Key_Escape);
    QTest::keyClick(Line(dlg, kFormName), Qt::Key_Return);
    // Qt reports the main key as Return and the keypad's as Enter, so both are tried.
    QTest::keyClick(Line(dlg, kFormName), Qt::Key_Enter);
    // Lets a close that was only queued take place before the window is checked.
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Line(dlg, kFormName)->text(), QString());
    EXPECT_TRUE(prompts_.messages.empty());
}

// The widget separates lines by a single LF, while the record holds CR LF, so gathering has to
// convert each break.
TEST_F(FormDlgTest, EnterInTheCommentBreaksTheLineStoredAsCrLf) {
    CFormDlg& dlg = StartNew(true);
    Comment(dlg)->setFocus();
    Type(Comment(dlg), U("一行目"));
    QTest::keyClick(Comment(dlg), Qt::Key_Return);
    Type(Comment(dlg), U("二行目"));
    // Without wrapping, each line on screen ends at a break that is really stored.
    EXPECT_EQ(Comment(dlg)->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_TRUE(dlg.ControlsToRecord());
    EXPECT_EQ(TextOf(dlg.document().record().comment[0]), Sjis("一行目\r\n二行目"));
}

// Each field gets a value of its own, so two controls copied to each other's place in the record
// would show up.
TEST_F(FormDlgTest, ControlsToRecordCopiesEveryControl) {
    CFormDlg& dlg = StartNew();
    Radio(dlg, kFormChangeKind)->setChecked(true);
    int n = 0;
    for (int id : kEditIds) {
        // The counter moves only for the fields that take a number: the comment is passed over, so
        // the url before it gets v9 and the postal code after it v10.
        if (id != kFormComment) SetWidgetText(dlg.item(id), QStringLiteral("v%1").arg(++n));
    }
    SetWidgetText(Comment(dlg), U("コメント"));
    Prefectures(dlg)->setCurrentIndex(47);
    // The first, fourth and seventh of the eight boxes, a pattern that shows up a shifted or
    // swapped flag.
    for (int id : {kFormNameHidden, kFormHandle2Hidden, kFormUrl1Hidden})
        Item<QCheckBox>(id)->setChecked(true);
    ASSERT_TRUE(dlg.ControlsToRecord());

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
    // The flags are stored as integers, 1 for a ticked box and 0 for a clear one.
    EXPECT_EQ(
        (std::vector<int32_t>{r.nameHidden, r.nameReadingHidden, r.handle1Hidden, r.handle2Hidden,
                              r.mail1Hidden, r.mail2Hidden, r.url1Hidden, r.url2Hidden}),
        (std::vector<int32_t>{1, 0, 0, 1, 0, 0, 1, 0}));
    // No control supplies the version; it comes from the template that the window was started
    // with.
    EXPECT_EQ(TextOf(dlg.document().version()), Sjis("01.02.27版"));

    // Gathering again must overwrite the 沖縄県 stored above, since entry 0 is kept as an empty text.
    Prefectures(dlg)->setCurrentIndex(0);
    ASSERT_TRUE(dlg.ControlsToRecord());
    EXPECT_EQ(TextOf(dlg.document().record().prefecture), "");
}

// A field holds its width less the NUL, counted in CP932 bytes (a double-byte character takes
// two). What fits is stored whole; see TextThatDoesNotFitStopsSaveSaveAsAndConvert for the rest.
TEST_F(FormDlgTest, TextThatFitsItsFieldIsStoredWhole) {
    // Byte counts, not character counts, decide: 98 letters and one kanji make 100 bytes, seven
    // kanji and a digit make 15, and 100 + 2 + 148 make 250 because a line break counts as CR and
    // LF. 﨑 and 髙 are there because their lead bytes, FA and FB, lie in the vendor extension of
    // CP932.
    const struct {
        const char* what;
        int id;
        QString text;
    } cases[] = {
        {"name 100 bytes", kFormName, QString(100, QLatin1Char('a'))},
        {"name 98 and a double-byte character", kFormName, QString(98, 'a') + U("漢")},
        {"name 98 and lead byte FA", kFormName, QString(98, 'a') + U("﨑")},
        {"postal code with its hyphen", kFormPostalCode, U("100-0001")},
        {"author number PA and six digits", kFormAuthorNumber, U("PA123456")},
        {"phone 15", kFormPhone, QString(15, '9')},
        {"phone seven lead byte FB and one", kFormPhone, U("髙髙髙髙髙髙髙9")},
        {"comment 250 with a line break", kFormComment,
         QString(100, 'x') + U("\r\n") + QString(148, 'y')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFormDlg& dlg = StartNew();
        SetWidgetText(dlg.item(c.id), c.text);
        ASSERT_TRUE(dlg.ControlsToRecord());
        // Several table entries may name the same control, as the record has more than one comment
        // slot. The first match is kept, so the comment is expected whole in its first entry.
        const FormField* f = nullptr;
        for (const FormField& field : FormFields())
            if (field.control == c.id && !f) f = &field;
        // value() throws if a character has no CP932 form, so a mistyped case cannot pass as an
        // empty text.
        EXPECT_EQ(TextOf(dlg.document().record(), *f), ToCp932(c.text).value());
    }
}

TEST_F(FormDlgTest, FormVersionKeepsTheTemplatesBytes) {
    // A first line whose last eleven bytes begin and end inside double-byte characters.
    const std::string first = Sjis("版版版版版版") + "]";
    // Six double-byte characters and the bracket make 13 bytes. The version is the ten bytes
    // before the bracket, so substr starts at 13 - 11 = 2 and takes five whole characters.
    WriteTemplate(first + "\r\n[お名前]\r\n");
    CFormDlg& dlg = StartNew();
    const std::string version = first.substr(first.size() - 11, 10);
    ASSERT_EQ(dlg.formTemplate().versionText, version);
    ASSERT_TRUE(dlg.ControlsToRecord());
    // The document has to carry the same bytes, with no trip through Unicode that could alter
    // them.
    EXPECT_EQ(TextOf(dlg.document().version()), version);

    // Saved and opened again, the version matches its own template.
    prompts_.fileAnswers = {Path("cut.zrg"), Path("cut.zrg")};
    // Both answers name one file: Save As writes it and Open reads it back. A version changed on
    // the way would no longer match the template, and the empty message list shows that it does.
    dlg.OnSaveFormAs();
    dlg.OnOpenForm();
    EXPECT_EQ(dlg.document().state(), DocState::Opened);
    EXPECT_TRUE(prompts_.messages.empty());
}

// The record has several comment slots but the window has one box. Showing joins the slots in
// order; gathering writes the whole text to the first slot and must empty the others, or the next
// showing would give ABCBC.
TEST_F(FormDlgTest, GatheringEmptiesTheExtraCommentSlots) {
    CFormDlg& dlg = StartNew();
    StoreText(dlg.document().record().comment[0], "A");
    StoreText(dlg.document().record().comment[1], "B");
    StoreText(dlg.document().record().comment[2], "C");
    dlg.RecordToControls();
    EXPECT_EQ(Comment(dlg)->toPlainText(), U("ABC"));
    ASSERT_TRUE(dlg.ControlsToRecord());
    EXPECT_EQ(TextOf(dlg.document().record().comment[0]), "ABC");
    EXPECT_EQ(TextOf(dlg.document().record().comment[1]), "");
    EXPECT_EQ(TextOf(dlg.document().record().comment[2]), "");
}

TEST_F(FormDlgTest, RecordToControlsShowsTheRecord) {
    CFormDlg& dlg = StartNew();
    // A reference to the document's own record, so the changes made here and further down are what
    // RecordToControls reads.
    FormRecord& r = dlg.document().record();
    // A value that is neither New nor Change, as a damaged file could hold; the window shows it as
    // Change.
    r.kind = static_cast<FormKind>(7);
    StoreText(r.name, Sjis("見本"));
    StoreText(r.mail2, "b@example.jp");
    StoreText(r.comment[0], Sjis("一\r\n二"));
    // Not a full entry: 東京 is the beginning of 東京都, which is enough to select entry 13.
    StoreText(r.prefecture, Sjis("東京"));
    // Any value but 0 ticks the box, so 2 is shown like 1.
    r.nameHidden = 2;
    r.url2Hidden = 1;
    dlg.RecordToControls();
    EXPECT_TRUE(Radio(dlg, kFormChangeKind)->isChecked());
    EXPECT_EQ(Line(dlg, kFormName)->text(), U("見本"));
    EXPECT_EQ(Line(dlg, kFormMail2)->text(), U("b@example.jp"));
    // The stored CR LF appears in the widget as one LF.
    EXPECT_EQ(Comment(dlg)->toPlainText(), U("一\n二"));
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 13) << "the first entry the text begins";
    EXPECT_TRUE(Check(dlg, kFormNameHidden)->isChecked());
    EXPECT_TRUE(Check(dlg, kFormUrl2Hidden)->isChecked());
    EXPECT_FALSE(Check(dlg, kFormMail1Hidden)->isChecked());
    // Filling the controls sends the same change signals as typing does, yet text set by the
    // program must not mark the form.
    EXPECT_FALSE(dlg.document().modified());

    r.kind = FormKind::New;
    // An unknown prefecture does not reset the list, so 13 remains from the first half of the
    // test.
    StoreText(r.prefecture, Sjis("ロンドン"));
    dlg.RecordToControls();
    EXPECT_TRUE(Radio(dlg, kFormNewKind)->isChecked());
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 13) << "no entry begins so: left as it was";
    // An empty text is different from an unknown one: it selects entry 0. Without that, a form
    // with no prefecture would show the one of the form before it.
    StoreText(r.prefecture, "");
    dlg.RecordToControls();
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 0);
}

}  // namespace
}  // namespace quendal
