#include "ui/form_dlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "form/form_fields.h"
#include "form/form_file.h"
#include "menu_action.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "scripted_seams.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/valid_form.h"
#include "ui/about_dlg.h"
#include "ui/confirm_dlg.h"
#include "ui/help_dlg.h"
#include "ui/menu_bar.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;
using testing::CommandAction;
using testing::FileCall;
using testing::MessageCall;
using testing::ScriptedSeams;

// The ids of the 24 field controls.
const int kFieldIds[] = {kFormAuthorNumber,
                         kFormName,
                         kFormNameHidden,
                         kFormNameReading,
                         kFormNameReadingHidden,
                         kFormHandle1,
                         kFormHandle1Hidden,
                         kFormHandle2,
                         kFormHandle2Hidden,
                         kFormMail1,
                         kFormMail1Hidden,
                         kFormMail2,
                         kFormMail2Hidden,
                         kFormUrl1,
                         kFormUrl1Hidden,
                         kFormUrl2,
                         kFormUrl2Hidden,
                         kFormComment,
                         kFormPostalCode,
                         kFormPrefecture,
                         kFormCity,
                         kFormStreet,
                         kFormBuilding,
                         kFormPhone};
const int kEditIds[] = {kFormAuthorNumber, kFormName,     kFormNameReading, kFormHandle1,
                        kFormHandle2,      kFormMail1,    kFormMail2,       kFormUrl1,
                        kFormUrl2,         kFormComment,  kFormPostalCode,  kFormCity,
                        kFormStreet,       kFormBuilding, kFormPhone};
const int kCheckIds[] = {kFormNameHidden,    kFormNameReadingHidden, kFormHandle1Hidden,
                         kFormHandle2Hidden, kFormMail1Hidden,       kFormMail2Hidden,
                         kFormUrl1Hidden,    kFormUrl2Hidden};

std::string Sjis(const char* utf8) { return Cp932FromUtf8(utf8); }
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The window's controls, found by their ids as the template gives them.
QLineEdit* Line(const CFormDlg& dlg, int id) { return dlg.itemAs<QLineEdit>(id); }
QCheckBox* Check(const CFormDlg& dlg, int id) { return dlg.itemAs<QCheckBox>(id); }
QRadioButton* Radio(const CFormDlg& dlg, int id) { return dlg.itemAs<QRadioButton>(id); }
QPlainTextEdit* Comment(const CFormDlg& dlg) { return dlg.itemAs<QPlainTextEdit>(kFormComment); }
QComboBox* Prefectures(const CFormDlg& dlg) { return dlg.itemAs<QComboBox>(kFormPrefecture); }
QLabel* VersionLabel(const CFormDlg& dlg) { return dlg.itemAs<QLabel>(kFormVersionLabel); }

// Types into the focused widget: keys for ASCII, and for Japanese what an input method commits.
void Type(QWidget* widget, const QString& text) {
    QString keys;
    auto flush = [&] {
        if (!keys.isEmpty()) QTest::keyClicks(widget, keys);
        keys.clear();
    };
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            keys += c;
            continue;
        }
        flush();
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(widget, &commit);
    }
    flush();
}

// The window with its hand-over to the confirmation window watched instead of shown.
class WatchedFormDlg : public CFormDlg {
  public:
    struct Confirmation {
        SubmissionLines lines;
        std::string senderAddress;
        FormKind kind;
    };
    std::vector<Confirmation> confirmations;
    bool realConfirmation = false;

  protected:
    void RunConfirmation(const SubmissionLines& lines, const std::string& senderAddress,
                         FormKind kind) override {
        confirmations.push_back({lines, senderAddress, kind});
        if (realConfirmation) CFormDlg::RunConfirmation(lines, senderAddress, kind);
    }
};

class FormDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        dlg_.reset();
        fs::current_path(saved_);
        seams_.ExpectAllAnswersUsed();
    }

    void WriteTemplate(const std::string& cp932) {
        testing::WriteBytes(dir_ / "form_au.def", cp932);
    }
    void UseSampleTemplate() {
        fs::copy_file(fs::path(QUENDAL_SOURCE_DIR) / "res" / "form_au.def", dir_ / "form_au.def");
    }
    // Starts the window as the program does, in a folder holding the template.
    WatchedFormDlg& Start(bool active = false) {
        if (!fs::exists(dir_ / "form_au.def")) UseSampleTemplate();
        dlg_ = std::make_unique<WatchedFormDlg>();
        dlg_->show();
        if (active) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
        }
        return *dlg_;
    }
    WatchedFormDlg& StartNew(bool active = false) {
        Start(active).OnNewForm();
        return *dlg_;
    }
    QString Path(const std::string& name) const {
        return QString::fromStdString((dir_ / name).string());
    }
    // The same path as the document keeps it.
    std::string NativePath(const std::string& name) const { return (dir_ / name).string(); }

    template <class T>
    T* Item(int id) {
        T* widget = dlg_->itemAs<T>(id);
        EXPECT_NE(widget, nullptr) << id;
        return widget;
    }

    void FillValid() { testing::FillValidForm(*dlg_); }

    // A form file as another run of the program would have left it.
    void WriteForm(const std::string& name, std::string_view version, const FormRecord& record) {
        WriteFormFile((dir_ / name).string(), version, record);
    }

    ScriptedSeams seams_;
    std::unique_ptr<WatchedFormDlg> dlg_;
    testing::TempFolder folder_;
    const fs::path dir_ = folder_.path();
    fs::path saved_;
};

// ---- start-up and the four operations -------------------------------------------------------

TEST_F(FormDlgTest, StartsWithNoFormOpen) {
    CFormDlg& dlg = Start();
    EXPECT_EQ(dlg.document().state(), DocState::None);
    EXPECT_FALSE(dlg.document().modified());
    EXPECT_TRUE(dlg.document().path().empty());
    EXPECT_EQ(dlg.windowTitle(), U("Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"));
    EXPECT_EQ(VersionLabel(dlg)->text(), U("01.02.27版"));
    EXPECT_EQ(dlg.formTemplate().versionText, Sjis("01.02.27版"));
    EXPECT_TRUE(Radio(dlg, kFormNewKind)->isChecked());
    EXPECT_FALSE(Radio(dlg, kFormChangeKind)->isChecked());
    EXPECT_FALSE(Radio(dlg, kFormNewKind)->isEnabled());
    EXPECT_FALSE(Radio(dlg, kFormChangeKind)->isEnabled());
    for (int id : kFieldIds) EXPECT_FALSE(dlg.item(id)->isEnabled()) << id;
    for (int id : kEditIds) EXPECT_EQ(WidgetText(dlg.item(id)), QString()) << id;
    for (int id : kCheckIds) EXPECT_FALSE(Item<QCheckBox>(id)->isChecked()) << id;
    ASSERT_EQ(Prefectures(dlg)->count(), 48);
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 0);
    EXPECT_EQ(Prefectures(dlg)->itemText(13), U("東京都"));
    EXPECT_EQ(Prefectures(dlg)->itemText(47), U("沖縄県"));
}

TEST_F(FormDlgTest, WithoutATemplateTheVersionLabelIsEmpty) {
    WriteTemplate("");
    CFormDlg& dlg = Start();
    EXPECT_EQ(VersionLabel(dlg)->text(), QString());
    EXPECT_TRUE(dlg.formTemplate().lines.empty());
}

TEST_F(FormDlgTest, SaveSaveAsAndConvertDoNothingBeforeAForm) {
    WatchedFormDlg& dlg = Start();
    dlg.document().SetModified(true);  // as after a refused Open: still nothing to act on
    dlg.OnSaveForm();
    dlg.OnSaveFormAs();
    dlg.OnConvert();
    EXPECT_TRUE(seams_.messages.empty());
    EXPECT_TRUE(seams_.fileDialogs.empty());
    EXPECT_TRUE(dlg.confirmations.empty());
    EXPECT_EQ(dlg.document().state(), DocState::None);
    EXPECT_TRUE(dlg.document().modified());
}

TEST_F(FormDlgTest, NewEnablesEverythingButTheAuthorNumber) {
    CFormDlg& dlg = Start();
    dlg.document().SetModified(true);
    seams_.messageAnswers = {MessageResult::No};
    dlg.OnNewForm();
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);
    EXPECT_FALSE(dlg.document().modified());
    EXPECT_TRUE(Radio(dlg, kFormNewKind)->isEnabled());
    EXPECT_TRUE(Radio(dlg, kFormChangeKind)->isEnabled());
    for (int id : kFieldIds) EXPECT_EQ(dlg.item(id)->isEnabled(), id != kFormAuthorNumber) << id;
}

TEST_F(FormDlgTest, KindRadiosSwitchTheAuthorNumberAndKeepItsText) {
    CFormDlg& dlg = StartNew();
    SetWidgetText(Line(dlg, kFormAuthorNumber), U("123456"));
    QTest::mouseClick(Radio(dlg, kFormChangeKind), Qt::LeftButton);
    EXPECT_TRUE(Radio(dlg, kFormChangeKind)->isChecked());
    EXPECT_TRUE(Line(dlg, kFormAuthorNumber)->isEnabled());
    EXPECT_TRUE(dlg.document().modified());

    dlg.document().SetModified(false);
    QTest::mouseClick(Radio(dlg, kFormNewKind), Qt::LeftButton);
    EXPECT_FALSE(Line(dlg, kFormAuthorNumber)->isEnabled());
    EXPECT_EQ(Line(dlg, kFormAuthorNumber)->text(), U("123456"));
    EXPECT_TRUE(dlg.document().modified());
}

TEST_F(FormDlgTest, ClickingACheckboxTwiceStillCountsAsAnEdit) {
    CFormDlg& dlg = StartNew();
    for (int id : kCheckIds) {
        dlg.document().SetModified(false);
        QTest::mouseClick(Item<QCheckBox>(id), Qt::LeftButton);
        QTest::mouseClick(Item<QCheckBox>(id), Qt::LeftButton);
        EXPECT_FALSE(Item<QCheckBox>(id)->isChecked()) << id;
        EXPECT_TRUE(dlg.document().modified()) << id;
    }
}

TEST_F(FormDlgTest, TabbingThroughTheFieldsCountsAsAnEdit) {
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
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(dlg.document().modified()) << "leaving the name without typing";
    for (int id : order) {
        EXPECT_EQ(QApplication::focusWidget(), dlg.item(id)) << id;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

TEST_F(FormDlgTest, TypingCountsOnlyOnceTheFocusLeaves) {
    CFormDlg& dlg = StartNew(true);
    for (int id : {kFormName, kFormComment, kFormPhone}) {
        dlg.item(id)->setFocus(Qt::TabFocusReason);
        dlg.document().SetModified(false);  // leaving the field before was an edit
        Type(dlg.item(id), U("見本"));
        EXPECT_FALSE(dlg.document().modified()) << id;
        QTest::keyClick(dlg.item(id), Qt::Key_Tab);
        EXPECT_TRUE(dlg.document().modified()) << id;
    }
}

// Typing that still sits in the focused field counts before it could be lost: closing by the
// close box (Alt+F4 takes the same road), ﾌｧｲﾙ → 終了 by mouse and by key, New and Open all
// ask first.
TEST_F(FormDlgTest, TypingInTheFocusedFieldCountsBeforeClosingNewAndOpen) {
    const struct {
        const char* what;
        std::function<void(WatchedFormDlg&)> act;
    } ways[] = {
        {"close box", [](WatchedFormDlg& dlg) { dlg.close(); }},
        {"exit by mouse",
         [](WatchedFormDlg& dlg) {
             QMenuBar* bar = dlg.menuBar();
             QAction* file = bar->actions().front();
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
             QTest::keyClick(menu, Qt::Key_X);
         }},
        {"new", [](WatchedFormDlg& dlg) { dlg.OnNewForm(); }},
        {"open", [](WatchedFormDlg& dlg) { dlg.OnOpenForm(); }},
    };
    for (const auto& way : ways) {
        for (int id : {kFormName, kFormComment}) {
            SCOPED_TRACE(std::string(way.what) + " " + std::to_string(id));
            WatchedFormDlg& dlg = StartNew(true);
            dlg.item(id)->setFocus(Qt::TabFocusReason);
            dlg.document().SetModified(false);  // leaving the field before was an edit
            Type(dlg.item(id), U("見本"));
            ASSERT_FALSE(dlg.document().modified());
            seams_.messageAnswers = {MessageResult::Cancel};
            way.act(dlg);
            ASSERT_EQ(seams_.messages.size(), 1u);
            EXPECT_EQ(seams_.messages[0].buttons, MessageButtons::YesNoCancel);
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(WidgetText(dlg.item(id)), U("見本")) << "nothing is lost";
            seams_.messages.clear();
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
    Type(Line(dlg, kFormName), U("ab"));
    QTest::keyClick(Line(dlg, kFormName), Qt::Key_Backspace);
    QTest::keyClick(Line(dlg, kFormName), Qt::Key_Backspace);
    dlg.OnNewForm();  // typed and taken back
    Type(Line(dlg, kFormName), U("x"));
    seams_.fileAnswers = {Path("typed.zrg"), Path("f.zrg")};
    dlg.OnSaveFormAs();  // the typing is saved
    dlg.OnOpenForm();    // the field now shows the file's text, set by the program
    EXPECT_EQ(Line(dlg, kFormName)->text(), U("見本"));
    ASSERT_EQ(QApplication::focusWidget(), Line(dlg, kFormName));
    dlg.close();
    EXPECT_TRUE(seams_.messages.empty());
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(FormDlgTest, EscapeAndEnterDoNotCloseTheWindow) {
    CFormDlg& dlg = StartNew(true);
    Line(dlg, kFormName)->setFocus();
    QTest::keyClick(Line(dlg, kFormName), Qt::Key_Escape);
    QTest::keyClick(Line(dlg, kFormName), Qt::Key_Return);
    QTest::keyClick(Line(dlg, kFormName), Qt::Key_Enter);
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Line(dlg, kFormName)->text(), QString());
    EXPECT_TRUE(seams_.messages.empty());
}

TEST_F(FormDlgTest, EnterInTheCommentBreaksTheLineStoredAsCrLf) {
    CFormDlg& dlg = StartNew(true);
    Comment(dlg)->setFocus();
    Type(Comment(dlg), U("一行目"));
    QTest::keyClick(Comment(dlg), Qt::Key_Return);
    Type(Comment(dlg), U("二行目"));
    EXPECT_EQ(Comment(dlg)->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_TRUE(dlg.ControlsToRecord());
    EXPECT_EQ(TextOf(dlg.document().record().comment[0]), Sjis("一行目\r\n二行目"));
}

TEST_F(FormDlgTest, ControlsToRecordCopiesEveryControl) {
    CFormDlg& dlg = StartNew();
    Radio(dlg, kFormChangeKind)->setChecked(true);
    int n = 0;
    for (int id : kEditIds) {
        if (id != kFormComment) SetWidgetText(dlg.item(id), QStringLiteral("v%1").arg(++n));
    }
    SetWidgetText(Comment(dlg), U("コメント"));
    Prefectures(dlg)->setCurrentIndex(47);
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
    EXPECT_EQ(
        (std::vector<int32_t>{r.nameHidden, r.nameReadingHidden, r.handle1Hidden, r.handle2Hidden,
                              r.mail1Hidden, r.mail2Hidden, r.url1Hidden, r.url2Hidden}),
        (std::vector<int32_t>{1, 0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(TextOf(dlg.document().version()), Sjis("01.02.27版"));

    Prefectures(dlg)->setCurrentIndex(0);
    ASSERT_TRUE(dlg.ControlsToRecord());
    EXPECT_EQ(TextOf(dlg.document().record().prefecture), "");
}

// A field holds its width less the NUL, counted in CP932 bytes (a double-byte character takes
// two). What fits is stored whole; see TextThatDoesNotFitStopsSaveSaveAsAndConvert for the rest.
TEST_F(FormDlgTest, TextThatFitsItsFieldIsStoredWhole) {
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
        const FormField* f = nullptr;
        for (const FormField& field : FormFields())
            if (field.control == c.id && !f) f = &field;
        EXPECT_EQ(TextOf(dlg.document().record(), *f), ToCp932(c.text).value());
    }
}

TEST_F(FormDlgTest, FormVersionKeepsTheTemplatesBytes) {
    // A first line whose last eleven bytes begin and end inside double-byte characters.
    const std::string first = Sjis("版版版版版版") + "]";
    WriteTemplate(first + "\r\n[お名前]\r\n");
    CFormDlg& dlg = StartNew();
    const std::string version = first.substr(first.size() - 11, 10);
    ASSERT_EQ(dlg.formTemplate().versionText, version);
    ASSERT_TRUE(dlg.ControlsToRecord());
    EXPECT_EQ(TextOf(dlg.document().version()), version);

    // Saved and opened again, the version matches its own template.
    seams_.fileAnswers = {Path("cut.zrg"), Path("cut.zrg")};
    dlg.OnSaveFormAs();
    dlg.OnOpenForm();
    EXPECT_EQ(dlg.document().state(), DocState::Opened);
    EXPECT_TRUE(seams_.messages.empty());
}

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
    FormRecord& r = dlg.document().record();
    r.kind = static_cast<FormKind>(7);
    StoreText(r.name, Sjis("見本"));
    StoreText(r.mail2, "b@example.jp");
    StoreText(r.comment[0], Sjis("一\r\n二"));
    StoreText(r.prefecture, Sjis("東京"));
    r.nameHidden = 2;
    r.url2Hidden = 1;
    dlg.RecordToControls();
    EXPECT_TRUE(Radio(dlg, kFormChangeKind)->isChecked());
    EXPECT_EQ(Line(dlg, kFormName)->text(), U("見本"));
    EXPECT_EQ(Line(dlg, kFormMail2)->text(), U("b@example.jp"));
    EXPECT_EQ(Comment(dlg)->toPlainText(), U("一\n二"));
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 13) << "the first entry the text begins";
    EXPECT_TRUE(Check(dlg, kFormNameHidden)->isChecked());
    EXPECT_TRUE(Check(dlg, kFormUrl2Hidden)->isChecked());
    EXPECT_FALSE(Check(dlg, kFormMail1Hidden)->isChecked());
    EXPECT_FALSE(dlg.document().modified());

    r.kind = FormKind::New;
    StoreText(r.prefecture, Sjis("ロンドン"));
    dlg.RecordToControls();
    EXPECT_TRUE(Radio(dlg, kFormNewKind)->isChecked());
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 13) << "no entry begins so: left as it was";
    StoreText(r.prefecture, "");
    dlg.RecordToControls();
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 0);
}

// ---- files ----------------------------------------------------------------------------------

TEST_F(FormDlgTest, SaveOfANewFormAsksForANameAndAddsTheExtension) {
    CFormDlg& dlg = StartNew();
    FillValid();
    dlg.document().SetModified(true);
    seams_.fileAnswers = {Path("myform")};
    dlg.OnSaveForm();
    ASSERT_EQ(seams_.fileDialogs.size(), 1u);
    const FileCall& call = seams_.fileDialogs[0];
    EXPECT_TRUE(call.save);
    EXPECT_EQ(call.request.filter, U("申請ﾌｫｰﾑのﾌｧｲﾙ(*.zrg)|*.zrg|全てのﾌｧｲﾙ(*.*)|*.*|"));
    EXPECT_EQ(call.request.defaultExtension, U("zrg"));
    EXPECT_EQ(call.request.initialName, QString());
    EXPECT_TRUE(call.request.overwritePrompt);
    EXPECT_EQ(dlg.document().path(), NativePath("myform.zrg"));
    EXPECT_EQ(fs::file_size(dir_ / "myform.zrg"), kFormFileSize);
    EXPECT_FALSE(dlg.document().modified());
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);

    // Saved once, Save writes to the same file without asking; Save As starts from it.
    SetWidgetText(Line(dlg, kFormName), U("別名"));
    dlg.OnSaveForm();
    EXPECT_EQ(seams_.fileDialogs.size(), 1u);
    EXPECT_EQ(TextOf(ReadFormFile((dir_ / "myform.zrg").string()).record.name), Sjis("別名"));
    seams_.fileAnswers = {QString()};
    dlg.OnSaveFormAs();
    EXPECT_EQ(seams_.fileDialogs.back().request.initialName, Path("myform.zrg"));
    EXPECT_EQ(dlg.document().path(), NativePath("myform.zrg"));
}

TEST_F(FormDlgTest, OpenShowsTheFileAndFollowsItsKind) {
    FormRecord r;
    r.kind = FormKind::Change;
    StoreText(r.authorNumber, "123456");
    StoreText(r.name, Sjis("見本"));
    WriteForm("change.zrg", Sjis("01.02.27版"), r);
    CFormDlg& dlg = Start();
    seams_.fileAnswers = {Path("change.zrg")};
    dlg.OnOpenForm();
    ASSERT_EQ(seams_.fileDialogs.size(), 1u);
    EXPECT_FALSE(seams_.fileDialogs[0].save);
    EXPECT_EQ(seams_.fileDialogs[0].request.filter,
              U("申請ﾌｫｰﾑのﾌｧｲﾙ(*.zrg)|*.zrg|全てのﾌｧｲﾙ(*.*)|*.*|"));
    EXPECT_EQ(seams_.fileDialogs[0].request.defaultExtension, QString());
    EXPECT_EQ(dlg.document().state(), DocState::Opened);
    EXPECT_EQ(dlg.document().path(), NativePath("change.zrg"));
    EXPECT_FALSE(dlg.document().modified());
    EXPECT_TRUE(Radio(dlg, kFormChangeKind)->isChecked());
    EXPECT_TRUE(Line(dlg, kFormAuthorNumber)->isEnabled());
    EXPECT_EQ(Line(dlg, kFormAuthorNumber)->text(), U("123456"));
    EXPECT_EQ(Line(dlg, kFormName)->text(), U("見本"));
}

// A refused Open changes nothing: the form, its path, its state and its flag stay, and Save and
// the close prompt still mean the form's own file. The box says which file and why.
TEST_F(FormDlgTest, OpenOfAnotherVersionIsRefusedAndChangesNothing) {
    FormRecord other;
    StoreText(other.name, Sjis("他人"));
    WriteForm("old.zrg", Sjis("00.01.01版"), other);
    FormRecord mine;
    StoreText(mine.name, Sjis("自分"));
    WriteForm("mine.zrg", Sjis("01.02.27版"), mine);
    for (bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "an opened form" : "a new form");
        WatchedFormDlg& dlg = StartNew();
        if (opened) {
            seams_.fileAnswers = {Path("mine.zrg")};
            dlg.OnOpenForm();
        }
        SetWidgetText(Line(dlg, kFormName), U("作業中"));
        dlg.document().SetModified(opened);
        const DocState state = dlg.document().state();
        const std::string path = dlg.document().path();
        seams_.fileAnswers = {Path("old.zrg")};
        seams_.messageAnswers = {MessageResult::Ok};
        if (opened) seams_.messageAnswers.push_front(MessageResult::No);
        dlg.OnOpenForm();

        const MessageCall& box = seams_.messages.back();
        EXPECT_TRUE(box.text.contains(Path("old.zrg"))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(
            FromCp932(VersionMismatchMessage(Sjis("01.02.27版"), Sjis("00.01.01版")))))
            << box.text.toStdString();
        EXPECT_EQ(box.caption, U("ｴﾗｰﾒｯｾｰｼﾞ"));
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_EQ(box.buttons, MessageButtons::Ok);
        EXPECT_EQ(dlg.document().state(), state);
        EXPECT_EQ(dlg.document().path(), path);
        EXPECT_EQ(dlg.document().modified(), opened);
        EXPECT_EQ(Line(dlg, kFormName)->text(), U("作業中"));
        EXPECT_TRUE(Line(dlg, kFormName)->isEnabled());

        // Save still saves the form, to its own file; the refused file is never written.
        if (!opened) seams_.fileAnswers = {Path("mine.zrg")};
        dlg.OnSaveForm();
        EXPECT_EQ(TextOf(ReadFormFile(NativePath("mine.zrg")).record.name), Sjis("作業中"));
        EXPECT_EQ(TextOf(ReadFormFile(NativePath("old.zrg")).record.name), Sjis("他人"));
        seams_.ExpectAllAnswersUsed();
        seams_.messages.clear();
        seams_.fileAnswers.clear();
    }
}

// Open clears the flag: the opened file holds no edits yet.
TEST_F(FormDlgTest, OpenClearsTheModifiedFlag) {
    WriteForm("f.zrg", Sjis("01.02.27版"), FormRecord());
    CFormDlg& dlg = StartNew();
    SetWidgetText(Line(dlg, kFormName), U("捨てる"));
    dlg.document().SetModified(true);
    seams_.messageAnswers = {MessageResult::No};
    seams_.fileAnswers = {Path("f.zrg")};
    dlg.OnOpenForm();
    EXPECT_EQ(dlg.document().state(), DocState::Opened);
    EXPECT_FALSE(dlg.document().modified());
    dlg.close();
    EXPECT_FALSE(dlg.isVisible()) << "no prompt";
    EXPECT_EQ(seams_.messages.size(), 1u);
}

TEST_F(FormDlgTest, AFileThatCannotBeReadIsReportedAndChangesNothing) {
    fs::create_directory(dir_ / "folder.zrg");
    CFormDlg& dlg = StartNew();
    SetWidgetText(Line(dlg, kFormName), U("作業中"));
    dlg.document().SetModified(false);
    for (const char* name : {"missing.zrg", "folder.zrg"}) {
        seams_.fileAnswers = {Path(name)};
        seams_.messageAnswers = {MessageResult::Ok};
        dlg.OnOpenForm();
        ASSERT_FALSE(seams_.messages.empty()) << name;
        const MessageCall& box = seams_.messages.back();
        EXPECT_TRUE(box.text.contains(Path(name))) << box.text.toStdString();
        EXPECT_GT(box.text.split('\n').size(), 2) << "the system's reason on its own line";
        EXPECT_EQ(box.caption, U("ｴﾗｰﾒｯｾｰｼﾞ"));
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_EQ(dlg.document().state(), DocState::Fresh) << name;
        EXPECT_TRUE(dlg.document().path().empty()) << name;
        EXPECT_EQ(Line(dlg, kFormName)->text(), U("作業中")) << name;
    }
}

TEST_F(FormDlgTest, OpenCancelledChangesNothing) {
    CFormDlg& dlg = StartNew();
    seams_.fileAnswers = {Path("kept.zrg"), QString()};
    dlg.OnSaveFormAs();
    dlg.OnOpenForm();
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);
    EXPECT_EQ(dlg.document().path(), NativePath("kept.zrg"));
}

TEST_F(FormDlgTest, AFailedSaveIsReportedAndKeepsTheEdits) {
    CFormDlg& dlg = StartNew();
    FillValid();
    dlg.document().SetModified(true);
    for (bool viaSaveAs : {true, false}) {
        QString target;
        if (viaSaveAs) {
            target = Path("no-such-folder/form.zrg");
            seams_.fileAnswers = {target};
            seams_.messageAnswers = {MessageResult::Ok};
            dlg.OnSaveFormAs();
            EXPECT_TRUE(dlg.document().path().empty()) << "the failed name is not taken";
        } else {
            // Saved once into a folder that is gone by the next Save.
            target = Path("gone/form.zrg");
            fs::create_directory(dir_ / "gone");
            seams_.fileAnswers = {target};
            dlg.OnSaveFormAs();
            fs::remove_all(dir_ / "gone");
            dlg.document().SetModified(true);
            seams_.messageAnswers = {MessageResult::Ok};
            dlg.OnSaveForm();
            EXPECT_EQ(dlg.document().path(), NativePath("gone/form.zrg"));
        }
        ASSERT_FALSE(seams_.messages.empty());
        const MessageCall& box = seams_.messages.back();
        EXPECT_TRUE(box.text.contains(target)) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
            << box.text.toStdString();
        EXPECT_EQ(box.caption, U("ｴﾗｰﾒｯｾｰｼﾞ"));
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_TRUE(dlg.document().modified());
    }
    EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
    EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

// ---- the save prompt ------------------------------------------------------------------------

TEST_F(FormDlgTest, NoPromptWithoutEdits) {
    CFormDlg& dlg = StartNew();
    dlg.OnNewForm();
    seams_.fileAnswers = {QString()};
    dlg.OnOpenForm();
    dlg.OnClose();
    EXPECT_TRUE(seams_.messages.empty());
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(FormDlgTest, PromptNamesTheFormOrItsFile) {
    CFormDlg& dlg = StartNew();
    dlg.document().SetModified(true);
    seams_.messageAnswers = {MessageResult::Cancel, MessageResult::Cancel};
    dlg.OnNewForm();
    seams_.fileAnswers = {Path("named.zrg")};
    dlg.OnSaveFormAs();
    dlg.document().SetModified(true);
    dlg.OnNewForm();
    ASSERT_EQ(seams_.messages.size(), 2u);
    EXPECT_EQ(seams_.messages[0].text, U("新規申請ﾌｫｰﾑへの変更を保存しますか？"));
    EXPECT_EQ(seams_.messages[1].text, Path("named.zrg") + U("への変更を保存しますか？"));
    for (const MessageCall& box : seams_.messages) {
        EXPECT_EQ(box.caption, U("Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"));
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_EQ(box.buttons, MessageButtons::YesNoCancel);
    }
}

TEST_F(FormDlgTest, PromptAnswersDecideWhetherNewGoesOn) {
    struct Case {
        const char* what;
        std::vector<MessageResult> answers;
        std::vector<QString> files;
        bool goesOn;
        bool saved;
    };
    const Case cases[] = {
        {"cancel", {MessageResult::Cancel}, {}, false, false},
        {"no", {MessageResult::No}, {}, true, false},
        {"yes, saved", {MessageResult::Yes}, {QStringLiteral("kept")}, true, true},
        {"yes, save as cancelled", {MessageResult::Yes}, {QString()}, false, false},
        {"yes, save failed",
         {MessageResult::Yes, MessageResult::Ok},
         {QStringLiteral("missing/kept")},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFormDlg& dlg = StartNew();
        SetWidgetText(Line(dlg, kFormName), U("作業中"));
        dlg.document().SetModified(true);
        seams_.messageAnswers.assign(c.answers.begin(), c.answers.end());
        for (const QString& f : c.files)
            seams_.fileAnswers.push_back(f.isEmpty() ? f : Path(f.toStdString()));
        dlg.OnNewForm();
        EXPECT_EQ(Line(dlg, kFormName)->text(), c.goesOn ? QString() : U("作業中"));
        EXPECT_EQ(dlg.document().modified(), !c.goesOn);
        EXPECT_EQ(fs::exists(dir_ / "kept.zrg"), c.saved);
        fs::remove(dir_ / "kept.zrg");
        seams_.ExpectAllAnswersUsed();
    }
}

TEST_F(FormDlgTest, YesWithNothingToSaveGoesOn) {
    CFormDlg& dlg = Start();
    ASSERT_EQ(dlg.document().state(), DocState::None);
    dlg.document().SetModified(true);
    seams_.messageAnswers = {MessageResult::Yes};
    dlg.OnNewForm();
    EXPECT_EQ(seams_.messages.back().text, U("新規申請ﾌｫｰﾑへの変更を保存しますか？"));
    EXPECT_TRUE(seams_.fileDialogs.empty()) << "nothing to save";
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);
}

TEST_F(FormDlgTest, ClosingAsksAndACancelledSaveKeepsTheWindowOpen) {
    CFormDlg& dlg = StartNew();
    dlg.document().SetModified(true);
    // The close box, then the Exit command of the menu: the same road.
    seams_.messageAnswers = {MessageResult::Cancel, MessageResult::Yes, MessageResult::Yes};
    seams_.fileAnswers = {QString(), Path("closing")};
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());
    CommandAction(dlg.menuBar(), kCmdExit)->trigger();
    EXPECT_TRUE(dlg.isVisible()) << "Save As cancelled: the edits stay";
    EXPECT_TRUE(dlg.document().modified());
    dlg.reject();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(fs::exists(dir_ / "closing.zrg"));
    EXPECT_EQ(seams_.messages.size(), 3u);
}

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
            seams_.messageAnswers = {MessageResult::Ok};
            Line(dlg, kFormMail1)->setFocus();
            dlg.OnCommand(command);
            ASSERT_FALSE(seams_.messages.empty());
            const QString& text = seams_.messages.back().text;
            EXPECT_TRUE(text.contains(U(c.character))) << text.toStdString();
            EXPECT_TRUE(text.contains(U(c.field))) << text.toStdString();
            EXPECT_EQ(seams_.messages.back().icon, MessageIcon::Warning);
            EXPECT_EQ(QApplication::focusWidget(), dlg.item(c.id)) << command;
        }
        EXPECT_TRUE(seams_.fileDialogs.empty());
        EXPECT_TRUE(dlg.confirmations.empty());
        seams_.messages.clear();
    }
}

TEST_F(FormDlgTest, TheOffendingCharacterIsSelected) {
    CFormDlg& dlg = StartNew(true);
    FillValid();
    SetWidgetText(Line(dlg, kFormName), U("ab😀cd"));
    seams_.messageAnswers = {MessageResult::Ok};
    dlg.OnConvert();
    EXPECT_EQ(Line(dlg, kFormName)->selectedText(), U("😀"));

    // In the comment, past a line break (CR LF in the record, one character in the widget).
    SetWidgetText(Line(dlg, kFormName), U("abcd"));
    SetWidgetText(Comment(dlg), U("一行目\r\n二行目𠮷です"));
    seams_.messageAnswers = {MessageResult::Ok};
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
            seams_.messageAnswers = {MessageResult::Ok};
            Line(dlg, kFormMail1)->setFocus();
            dlg.OnCommand(command);
            ASSERT_EQ(seams_.messages.size(), 1u) << command;
            const MessageCall& box = seams_.messages.back();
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
            seams_.messages.clear();
        }
        EXPECT_TRUE(seams_.fileDialogs.empty());
        EXPECT_TRUE(dlg.confirmations.empty());
        EXPECT_EQ(std::memcmp(&before, &dlg.document().record(), sizeof before), 0)
            << "the record is untouched";
        EXPECT_EQ(WidgetText(dlg.item(c.id)), FromWidgetLineBreaks(c.text));
    }
}

// ---- Convert --------------------------------------------------------------------------------

TEST_F(FormDlgTest, ConvertOfAnEmptyFormListsEveryMissingItem) {
    WatchedFormDlg& dlg = StartNew(true);
    seams_.messageAnswers = {MessageResult::Ok};
    dlg.OnConvert();
    ASSERT_EQ(seams_.messages.size(), 1u);
    const MessageCall& box = seams_.messages[0];
    EXPECT_EQ(box.text.count(U("・")), 10) << box.text.toStdString();
    EXPECT_TRUE(box.text.startsWith(U("・名前が入力されていません。\n")));
    EXPECT_EQ(box.caption, U("ｴﾗｰﾒｯｾｰｼﾞ"));
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(QApplication::focusWidget(), Line(dlg, kFormName));
    EXPECT_TRUE(dlg.confirmations.empty());
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);
}

TEST_F(FormDlgTest, ConvertFocusesTheControlOfTheFirstFailedRule) {
    struct Case {
        const char* what;
        void (*spoil)(CFormDlg&);
        int focus;
    };
    const Case cases[] = {
        {"privacy",
         [](CFormDlg& d) {
             Check(d, kFormNameHidden)->setChecked(true);
             Check(d, kFormHandle2Hidden)->setChecked(true);
         },
         kFormNameHidden},
        {"author number",
         [](CFormDlg& d) {
             Radio(d, kFormChangeKind)->setChecked(true);
             d.EnableFields(true);
         },
         kFormAuthorNumber},
        {"prefecture", [](CFormDlg& d) { Prefectures(d)->setCurrentIndex(0); }, kFormPrefecture},
        {"phone", [](CFormDlg& d) { SetWidgetText(Line(d, kFormPhone), QString()); }, kFormPhone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedFormDlg& dlg = StartNew(true);
        FillValid();
        c.spoil(dlg);
        seams_.messageAnswers = {MessageResult::Ok};
        dlg.OnConvert();
        EXPECT_EQ(seams_.messages.back().text.count(U("・")), 1);
        EXPECT_EQ(QApplication::focusWidget(), dlg.item(c.focus));
        EXPECT_TRUE(dlg.confirmations.empty());
    }
}

TEST_F(FormDlgTest, ConvertHandsTheBuiltLinesToTheConfirmation) {
    WatchedFormDlg& dlg = StartNew();
    FillValid();
    dlg.document().SetModified(false);
    dlg.OnConvert();
    ASSERT_EQ(dlg.confirmations.size(), 1u);
    const auto& shown = dlg.confirmations[0];
    SubmissionLines expected;
    ASSERT_TRUE(dlg.ControlsToRecord());
    BuildSubmission(dlg.formTemplate().lines, dlg.document().record(), expected);
    EXPECT_EQ(shown.lines, expected);
    EXPECT_EQ(dlg.submissionLines(), expected);
    EXPECT_EQ(shown.senderAddress, "taro@example.jp");
    EXPECT_EQ(shown.kind, FormKind::New);
    EXPECT_FALSE(dlg.document().modified());
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);
    EXPECT_TRUE(seams_.messages.empty());

    Radio(dlg, kFormChangeKind)->setChecked(true);
    SetWidgetText(Line(dlg, kFormAuthorNumber), U("123456"));
    dlg.OnConvert();
    ASSERT_EQ(dlg.confirmations.size(), 2u);
    EXPECT_EQ(dlg.confirmations[1].kind, FormKind::Change);
    EXPECT_NE(dlg.confirmations[1].lines, expected);
}

TEST_F(FormDlgTest, ConvertOpensTheConfirmationWindowOnTheLines) {
    WatchedFormDlg& dlg = StartNew();
    dlg.realConfirmation = true;
    const std::string ini = (dir_ / "quendal.ini").string();
    dlg.setIniPath(ini);
    testing::WriteBytes(ini, "[Server Section]\r\nMailServer=127.0.0.1:1\r\n");
    FillValid();
    Radio(dlg, kFormChangeKind)->setChecked(true);
    SetWidgetText(Line(dlg, kFormAuthorNumber), U("123456"));

    struct Seen {
        QString text;
        std::string sender;
        FormKind kind = FormKind::New;
        bool sendEnabled = false;
    } seen;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* confirm = qobject_cast<CConfirmDlg*>(QApplication::activeModalWidget());
        if (!confirm) return;
        opened = true;
        seen = {WidgetText(confirm->textEdit), confirm->senderAddress, confirm->kind,
                confirm->sendButton->isEnabled()};
        confirm->close();
    });
    dlg.OnConvert();
    ASSERT_TRUE(opened);
    EXPECT_EQ(seen.text, FromCp932(JoinLines(dlg.submissionLines(), "\r\n")));
    EXPECT_TRUE(seen.text.contains(U("見本 太郎")));
    EXPECT_EQ(seen.sender, "taro@example.jp");
    EXPECT_EQ(seen.kind, FormKind::Change);
    EXPECT_TRUE(seen.sendEnabled);
    EXPECT_TRUE(dlg.isVisible());
}

// ---- a whole round -------------------------------------------------------------------------

TEST_F(FormDlgTest, TypedFormSurvivesSaveAndOpen) {
    CFormDlg& dlg = StartNew(true);
    QTest::mouseClick(Radio(dlg, kFormChangeKind), Qt::LeftButton);
    struct Typed {
        int id;
        const char* text;
    };
    const Typed typed[] = {
        {kFormAuthorNumber, "123456"},
        {kFormName, "見本 太郎"},
        {kFormNameReading, "みほん たろう"},
        {kFormHandle1, "mihon"},
        {kFormHandle2, "ﾐﾎﾝ"},
        {kFormMail1, "taro@example.jp"},
        {kFormMail2, "t2@example.jp"},
        {kFormUrl1, "https://example.jp/"},
        {kFormUrl2, "http://b.example/"},
        {kFormPostalCode, "1000001"},
        {kFormCity, "千代田区"},
        {kFormStreet, "千代田1-1"},
        {kFormBuilding, "見本ﾋﾞﾙ 3F"},
        {kFormPhone, "03-0000-0000"},
    };
    for (const Typed& t : typed) {
        dlg.item(t.id)->setFocus(Qt::TabFocusReason);
        Type(dlg.item(t.id), U(t.text));
    }
    Comment(dlg)->setFocus();
    Type(Comment(dlg), U("よろしく"));
    QTest::keyClick(Comment(dlg), Qt::Key_Return);
    Type(Comment(dlg), U("お願いします"));
    for (int id : {kFormNameReadingHidden, kFormHandle2Hidden, kFormMail2Hidden, kFormUrl2Hidden})
        QTest::mouseClick(Item<QCheckBox>(id), Qt::LeftButton);
    Prefectures(dlg)->setFocus();
    Prefectures(dlg)->setCurrentIndex(27);
    Line(dlg, kFormName)->setFocus();
    ASSERT_TRUE(dlg.document().modified());

    seams_.fileAnswers = {Path("round.zrg")};
    dlg.OnSaveForm();
    ASSERT_FALSE(dlg.document().modified());
    seams_.messageAnswers = {MessageResult::No};
    dlg.document().SetModified(true);
    dlg.OnNewForm();
    ASSERT_EQ(Line(dlg, kFormName)->text(), QString());

    seams_.fileAnswers = {Path("round.zrg")};
    dlg.OnOpenForm();
    ASSERT_EQ(dlg.document().state(), DocState::Opened);
    EXPECT_TRUE(Radio(dlg, kFormChangeKind)->isChecked());
    for (const Typed& t : typed) EXPECT_EQ(WidgetText(dlg.item(t.id)), U(t.text)) << t.id;
    EXPECT_EQ(Comment(dlg)->toPlainText(), U("よろしく\nお願いします"));
    for (int id : kCheckIds) {
        const bool ticked = id == kFormNameReadingHidden || id == kFormHandle2Hidden ||
                            id == kFormMail2Hidden || id == kFormUrl2Hidden;
        EXPECT_EQ(Item<QCheckBox>(id)->isChecked(), ticked) << id;
    }
    EXPECT_EQ(Prefectures(dlg)->currentIndex(), 27);
    EXPECT_FALSE(dlg.document().modified());
}

// ---- menu and help -------------------------------------------------------------------------

TEST_F(FormDlgTest, MenuItemsRunTheirCommands) {
    CFormDlg& dlg = Start();
    QMenuBar* bar = dlg.menuBar();
    ASSERT_NE(bar, nullptr);
    QStringList popups;
    for (QAction* a : bar->actions()) popups << a->text();
    EXPECT_EQ(popups, (QStringList{U("ﾌｧｲﾙ(&F)"), U("ﾂｰﾙ(&T)"), U("ﾍﾙﾌﾟ(&H)")}));
    for (int command : {kCmdNewForm, kCmdOpenForm, kCmdSaveForm, kCmdSaveFormAs, kCmdExit,
                        kCmdConvert, kCmdHelp, kCmdAbout}) {
        QAction* action = CommandAction(bar, command);
        ASSERT_NE(action, nullptr) << command;
        EXPECT_TRUE(action->isEnabled()) << command;
    }
    CommandAction(bar, kCmdNewForm)->trigger();
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);
    CommandAction(bar, kCmdHelp)->trigger();
    ASSERT_NE(dlg.helpWindow(), nullptr);
    EXPECT_TRUE(dlg.helpWindow()->isVisible());
}

TEST_F(FormDlgTest, AboutRunsTheAboutBox) {
    CFormDlg& dlg = Start();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            shown = true;
            about->close();
        }
    });
    CommandAction(dlg.menuBar(), kCmdAbout)->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(FormDlgTest, HelpShowsTheProgramsOwnPageInOneWindow) {
    CFormDlg& dlg = Start();
    dlg.OnHelpContents();
    CHelpDlg* help = dlg.helpWindow();
    ASSERT_NE(help, nullptr);
    const QString page = help->browser()->toPlainText();
    for (const char* part : {"非公開", "Zovaro変換", "[Server Section]", "MailServer",
                             "quendal.ini", "~/.config/quendal/quendal.ini"}) {
        EXPECT_TRUE(page.contains(U(part))) << part;
    }
    EXPECT_FALSE(help->windowTitle().isEmpty());
    help->close();
    dlg.OnHelpContents();
    EXPECT_EQ(dlg.helpWindow(), help);
    EXPECT_TRUE(help->isVisible());
}

}  // namespace
}  // namespace quendal
