// The form window as a desktop program: where its template comes from, its title, files
// dropped on it, and the looks a person meets first (lists, focus, cursor, scroll bars).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "form/form_file.h"
#include "form/form_template.h"
#include "form/template_search.h"
#include "form/template_source.h"
#include "platform/cp932.h"
#include "scripted_prompts.h"
#include "tests/support/sparse_file.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/confirmation_watch.h"
#include "tests/ui/field_print.h"
#include "tests/ui/menu_action.h"
#include "tests/ui/submission_mail_of.h"
#include "tests/ui/valid_form.h"
#include "ui/app_resources.h"
#include "ui/confirm_dialog.h"
#include "ui/form_window.h"
#include "ui/native_path.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompts;

// Decodes UTF-8 literals, so kana and kanji survive whatever 8-bit encoding the system uses for
// char strings.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
// The whole title while no form is open, the tail after the form's name once one is, and the
// caption of the save prompt.
const QString kCaption = U("Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ");

// Convert's confirmation windows only counted, not run.
class CountingFormWindow : public FormWindow {
  public:
    size_t confirmations() const { return watch_.shown.size(); }

  private:
    testing::ConfirmationWatch watch_{*this};
};

class DesktopWindowTest : public ::testing::Test {
  protected:
    // The current folder and the environment belong to the whole process, so both are remembered
    // here and put back in TearDown.
    void SetUp() override {
        fs::create_directories(dir_ / "work");
        saved_ = fs::current_path();
        fs::current_path(dir_ / "work");
        // The user's data folder of this test alone.
        const char* data = std::getenv("XDG_DATA_HOME");
        // Copied before the setenv below, which may invalidate getenv's pointer. An unset variable
        // gives null, which a std::string cannot be built from, so it is held as an empty string.
        savedData_ = data ? data : "";
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    void TearDown() override {
        // The window goes first, while the current folder and the data folder are still the
        // test's. The answers are checked last, so that one queued but not asked for fails the
        // test.
        dlg_.reset();
        fs::current_path(saved_);
        setenv("XDG_DATA_HOME", savedData_.c_str(), 1);
        prompts_.ExpectAllAnswersUsed();
    }

    fs::path UserTemplate() const { return dir_ / "data/quendal/form_au.def"; }
    void PutTemplate(const fs::path& path, const std::string& firstLine) {
        fs::create_directories(path.parent_path());
        testing::WriteBytes(path, Cp932FromUtf8(firstLine + "\r\n[お名前]\r\n"));
    }
    void PutSampleTemplate(const fs::path& path) {
        fs::create_directories(path.parent_path());
        fs::copy_file(fs::path(QUENDAL_SOURCE_DIR) / "res/form_au.def", path,
                      fs::copy_options::overwrite_existing);
    }
    CountingFormWindow& Start(bool active = false) {
        dlg_ = std::make_unique<CountingFormWindow>();
        dlg_->show();
        if (active) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
        }
        // The start's own boxes come once the window stands.
        QApplication::processEvents();
        return *dlg_;
    }
    QLabel* VersionLabel() { return dlg_->versionLabel(); }
    // The title as the window system shows it, modified mark and all.
    QString ShownTitle() { return dlg_->windowHandle()->title(); }
    void FillValid() { testing::FillValidForm(*dlg_); }
    // A form saved under the sample template's version.
    fs::path SampleForm(const std::string& name) {
        FormTemplate sample;
        EXPECT_NO_THROW(sample.LoadFrom(fs::path(QUENDAL_SOURCE_DIR) / "res/form_au.def"));
        FormRecord record;
        record.kind = FormKind::New;
        StoreText(record.name, "Dropped");
        const fs::path path = dir_ / name;
        testing::WriteBytes(path, EncodeFormFile(sample.versionText, record));
        return path;
    }

    testing::TempFolder folder_;
    const fs::path dir_ = folder_.path();
    fs::path saved_;
    std::string savedData_;
    ScriptedPrompts prompts_;
    std::unique_ptr<CountingFormWindow> dlg_;
};

// ---- the template ---------------------------------------------------------------------------

TEST_F(DesktopWindowTest, TheFirstTemplateFoundIsUsedAndNamedOnTheVersionLabel) {
    PutTemplate(UserTemplate(), "[Form 2023.09.09]");
    Start();
    // The label takes only the version out of the heading: "[Form 2023.09.09]" becomes
    // "2023.09.09".
    EXPECT_EQ(VersionLabel()->text(), U("2023.09.09"));
    EXPECT_TRUE(VersionLabel()->toolTip().contains(QString::fromStdString(UserTemplate())))
        << VersionLabel()->toolTip().toStdString();
    EXPECT_TRUE(prompts_.messages.empty());

    // One in the current folder comes first.
    PutTemplate(dir_ / "work/form_au.def", "[Form 2024.01.01]");
    Start();
    // The user folder still holds 2023.09.09, so the label shows which of two present templates
    // was taken.
    EXPECT_EQ(VersionLabel()->text(), U("2024.01.01"));
    EXPECT_TRUE(VersionLabel()->toolTip().contains(QString::fromStdString(dir_ / "work")));
}

TEST_F(DesktopWindowTest, WithoutATemplateTheStartSaysWhereToPutItAndConvertRefuses) {
    prompts_.messageAnswers = {MessageResult::Ok};
    CountingFormWindow& dlg = Start();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    const QString told = prompts_.messages[0].text;
    EXPECT_TRUE(told.contains(U("form_au.def"))) << told.toStdString();
    EXPECT_TRUE(told.contains(U("ﾃﾝﾌﾟﾚｰﾄの指定")));
    // Every place the search really looks, each as the system writes paths.
    for (const std::string& place : TemplateCandidates(TemplatePlaces::FromEnvironment()))
        EXPECT_TRUE(told.contains(ShownPath(place))) << place << "\n" << told.toStdString();
    EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(VersionLabel()->text(), QString());
    EXPECT_TRUE(VersionLabel()->toolTip().contains(U("ありません")));

    dlg.newForm();
    FillValid();
    prompts_.messageAnswers = {MessageResult::Ok};
    dlg.convert();
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_TRUE(prompts_.messages[1].text.contains(U("変換できません")))
        << prompts_.messages[1].text.toStdString();
    EXPECT_EQ(prompts_.messages[1].icon, MessageIcon::Warning);
    EXPECT_EQ(dlg.confirmations(), 0u);

    // A form file opened meanwhile: the template is what is missing, not a version.
    prompts_.messageAnswers = {MessageResult::No, MessageResult::Ok};  // the edits not saved
    dlg.openFormFile(QString::fromStdString(SampleForm("sample.zrg")));
    ASSERT_EQ(prompts_.messages.size(), 4u);
    const QString opened = prompts_.messages[3].text;
    EXPECT_TRUE(opened.contains(U("ﾃﾝﾌﾟﾚｰﾄ(form_au.def)が見つからない"))) << opened.toStdString();
    EXPECT_TRUE(opened.contains(ShownPath(UserDataFolder(TemplatePlaces::FromEnvironment()))))
        << opened.toStdString();
    EXPECT_FALSE(opened.contains(U("対応したﾊﾞｰｼﾞｮﾝではありません"))) << opened.toStdString();
}

TEST_F(DesktopWindowTest, APickedTemplateIsCopiedToTheUserFolderAndUsedAtOnce) {
    prompts_.messageAnswers = {MessageResult::Ok, MessageResult::Ok};
    CountingFormWindow& dlg = Start();
    PutSampleTemplate(dir_ / "downloads/form_au(1).def");
    prompts_.fileAnswers = {QString::fromStdString(dir_ / "downloads/form_au(1).def")};
    testing::MenuAction(&dlg, "actionPickTemplate")->trigger();
    // The dialog shows the installed sample too.
    ASSERT_EQ(prompts_.fileDialogs.size(), 1u);
    const QString filter = prompts_.fileDialogs[0].request.filter;
    const QString patterns = filter.section(U("("), 1).section(U(")"), 0, 0);
    EXPECT_TRUE(QDir::match(patterns.split(U(" ")), U("form_au.def.sample")))
        << filter.toStdString();
    EXPECT_TRUE(QDir::match(patterns.split(U(" ")), U("form_au.def"))) << filter.toStdString();
    // The pick is confirmed with the template's edition.
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_TRUE(prompts_.messages[1].text.contains(U("01.02.27版")))
        << prompts_.messages[1].text.toStdString();
    EXPECT_TRUE(prompts_.messages[1].text.contains(ShownPath(UserTemplate().string())));
    EXPECT_EQ(testing::ReadBytes(UserTemplate()),
              testing::ReadBytes(dir_ / "downloads/form_au(1).def"));
    EXPECT_EQ(VersionLabel()->text(), U("01.02.27版"));
    EXPECT_TRUE(VersionLabel()->toolTip().contains(QString::fromStdString(UserTemplate())));

    // Used at once: a form of its version opens, and Convert builds the text.
    dlg.openFormFile(QString::fromStdString(SampleForm("sample.zrg")));
    EXPECT_EQ(dlg.document().state(), DocState::Opened);
    FillValid();
    dlg.convert();
    EXPECT_EQ(dlg.confirmations(), 1u);
    EXPECT_EQ(prompts_.messages.size(), 2u);
    // The next start finds it without a word.
    Start();
    EXPECT_EQ(VersionLabel()->text(), U("01.02.27版"));
}

TEST_F(DesktopWindowTest, APickThatIsNoTemplateIsRefusedAndChangesNothing) {
    PutTemplate(UserTemplate(), "[Form 2023.09.09]");
    CountingFormWindow& dlg = Start();
    testing::WriteBytes(dir_ / "comments.def", "# only a comment\n");
    prompts_.fileAnswers = {QString::fromStdString(dir_ / "comments.def")};
    prompts_.messageAnswers = {MessageResult::Ok};
    dlg.pickTemplate();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_TRUE(prompts_.messages[0].text.contains(QString::fromStdString(dir_ / "comments.def")));
    EXPECT_EQ(VersionLabel()->text(), U("2023.09.09"));
    EXPECT_EQ(testing::ReadBytes(UserTemplate()),
              Cp932FromUtf8("[Form 2023.09.09]\r\n[お名前]\r\n"));
}

// Sparse files a byte over the 16 MiB the box names: the size counts, not the disk.
TEST_F(DesktopWindowTest, ATemplateOverSixteenMebibytesIsRefusedWithABox) {
    const auto oversize = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        testing::WriteBytes(path, Cp932FromUtf8("[Form 2025.05.05]\r\n[お名前]\r\n"));
        testing::SetFileSize(path, (uint64_t{16} << 20) + 1);
    };
    const QString tooLarge = U("は16MBを超えているため、読み込めません。");
    // Found at the start: said so (not "not found"), and the window has no template.
    PutTemplate(UserTemplate(), "[Form 2023.09.09]");
    oversize(dir_ / "work/form_au.def");
    prompts_.messageAnswers = {MessageResult::Ok};
    CountingFormWindow& dlg = Start();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(
        prompts_.messages[0].text,
        U("ﾃﾝﾌﾟﾚｰﾄ %1 ").arg(QString::fromStdString(dir_ / "work/form_au.def")) + tooLarge +
            U("\nﾃﾝﾌﾟﾚｰﾄがないうちは、申請ﾌｫｰﾑを変換・送信できません。\n"
              "Zovaroが公開しているform_au.defを、ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定... で指定してください。"));
    EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(dlg.formTemplate().lines.empty());
    EXPECT_EQ(VersionLabel()->text(), QString());

    // Picked: refused, nothing copied, the template in use stays.
    fs::remove(dir_ / "work/form_au.def");
    Start();
    EXPECT_EQ(VersionLabel()->text(), U("2023.09.09"));
    oversize(dir_ / "downloads/big.def");
    prompts_.fileAnswers = {QString::fromStdString(dir_ / "downloads/big.def")};
    prompts_.messageAnswers = {MessageResult::Ok};
    dlg_->pickTemplate();
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_TRUE(prompts_.messages[1].text.startsWith(
        U("ﾃﾝﾌﾟﾚｰﾄ %1 ").arg(QString::fromStdString(dir_ / "downloads/big.def")) + tooLarge))
        << prompts_.messages[1].text.toStdString();
    EXPECT_FALSE(prompts_.messages[1].text.contains(U("ないうちは")));
    EXPECT_EQ(VersionLabel()->text(), U("2023.09.09"));
    EXPECT_EQ(testing::ReadBytes(UserTemplate()),
              Cp932FromUtf8("[Form 2023.09.09]\r\n[お名前]\r\n"));
}

// ---- the title ------------------------------------------------------------------------------

TEST_F(DesktopWindowTest, TheTitleNamesTheFormAndMarksUnsavedEdits) {
    PutSampleTemplate(dir_ / "work/form_au.def");
    CountingFormWindow& dlg = Start(true);
    EXPECT_EQ(ShownTitle(), kCaption);
    dlg.newForm();
    EXPECT_EQ(ShownTitle(), U("新規申請ﾌｫｰﾑ - ") + kCaption);
    // Each keystroke moves the mark; leaving a field is no edit.
    QTest::keyClicks(dlg.fieldWidget(Field::Name), QStringLiteral("a"));
    EXPECT_EQ(ShownTitle(), U("新規申請ﾌｫｰﾑ* - ") + kCaption);
    QTest::keyClick(dlg.fieldWidget(Field::Name), Qt::Key_Backspace);
    EXPECT_EQ(ShownTitle(), U("新規申請ﾌｫｰﾑ - ") + kCaption);
    dlg.fieldWidget(Field::NameReading)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ShownTitle(), U("新規申請ﾌｫｰﾑ - ") + kCaption);
    QTest::keyClicks(dlg.fieldWidget(Field::NameReading), QStringLiteral("a"));
    EXPECT_EQ(ShownTitle(), U("新規申請ﾌｫｰﾑ* - ") + kCaption);
    FillValid();
    prompts_.fileAnswers = {QString::fromStdString(dir_ / "mine")};
    dlg.saveFormAs();
    EXPECT_EQ(ShownTitle(), U("mine.zrg - ") + kCaption);
    dlg.fieldWidget(Field::NameHidden)->setFocus();
    QTest::mouseClick(dlg.fieldWidget(Field::NameHidden), Qt::LeftButton);
    EXPECT_EQ(ShownTitle(), U("mine.zrg* - ") + kCaption);
    dlg.saveForm();
    EXPECT_EQ(ShownTitle(), U("mine.zrg - ") + kCaption);

    // A refused file changes nothing, the title neither.
    testing::WriteBytes(dir_ / "old.zrg", EncodeFormFile("old", FormRecord()));
    prompts_.messageAnswers = {MessageResult::Ok};
    dlg.openFormFile(QString::fromStdString(dir_ / "old.zrg"));
    EXPECT_EQ(ShownTitle(), U("mine.zrg - ") + kCaption);
    // The save prompt keeps the caption whatever the title says.
    dlg.openFormFile(QString::fromStdString(SampleForm("sample.zrg")));
    EXPECT_EQ(ShownTitle(), U("sample.zrg - ") + kCaption);
    dlg.document().SetModified();
    prompts_.messageAnswers = {MessageResult::Cancel};
    dlg.newForm();
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[1].caption, kCaption);
}

// ---- drag and drop --------------------------------------------------------------------------

// Drags `urls` onto `target` at its centre and drops them there; whether the drop was taken.
bool DropOn(QWidget* target, const QList<QUrl>& urls) {
    // The events hold only a pointer to the data, so it must outlive both of them.
    QMimeData data;
    data.setUrls(urls);
    // File managers also offer the path as text, which an edit would take.
    if (!urls.isEmpty()) data.setText(urls.front().toLocalFile());
    const QPointF at = QPointF(target->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A real drag delivers no drop where the enter was refused, so none is sent here either.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Runs whatever the drop posted, so the caller sees the window after it has settled.
    QApplication::processEvents();
    return drop.isAccepted();
}

TEST_F(DesktopWindowTest, AZrgFileDroppedOnTheWindowOrAFieldIsOpened) {
    PutSampleTemplate(dir_ / "work/form_au.def");
    CountingFormWindow& dlg = Start();
    const QUrl sample = QUrl::fromLocalFile(QString::fromStdString(SampleForm("sample.zrg")));
    EXPECT_TRUE(DropOn(&dlg, {sample}));
    EXPECT_EQ(dlg.document().state(), DocState::Opened);
    EXPECT_EQ(dlg.document().path(), dir_ / "sample.zrg");
    EXPECT_EQ(WidgetText(dlg.fieldWidget(Field::Name)), U("Dropped"));

    // Onto an edit: the form opens, and the path does not land in the field as text.
    dlg.newForm();
    auto* name = qobject_cast<QLineEdit*>(dlg.fieldWidget(Field::Name));
    EXPECT_TRUE(DropOn(name, {sample}));
    EXPECT_EQ(dlg.document().state(), DocState::Opened);
    EXPECT_EQ(name->text(), U("Dropped"));
    auto* comment = qobject_cast<QPlainTextEdit*>(dlg.fieldWidget(Field::Comment));
    dlg.newForm();
    EXPECT_TRUE(DropOn(comment->viewport(), {sample}));
    EXPECT_EQ(dlg.document().state(), DocState::Opened);
    EXPECT_EQ(comment->toPlainText(), QString());
}

TEST_F(DesktopWindowTest, OtherDropsAreNotTaken) {
    PutSampleTemplate(dir_ / "work/form_au.def");
    CountingFormWindow& dlg = Start();
    testing::WriteBytes(dir_ / "notes.txt", "text");
    const QUrl sample = QUrl::fromLocalFile(QString::fromStdString(SampleForm("sample.zrg")));
    const QList<QUrl> refused[] = {
        {QUrl::fromLocalFile(QString::fromStdString(dir_ / "notes.txt"))},
        {sample, sample},
        {QUrl(QStringLiteral("https://example.jp/form.zrg"))},
    };
    for (const auto& urls : refused) {
        EXPECT_FALSE(DropOn(&dlg, urls)) << urls.front().toString().toStdString();
        EXPECT_EQ(dlg.document().state(), DocState::None);
    }
}

// ---- looks ----------------------------------------------------------------------------------

TEST_F(DesktopWindowTest, ThePrefectureListDropsBelowAScreenfulHighAndScrolls) {
    PutSampleTemplate(dir_ / "work/form_au.def");
    CountingFormWindow& dlg = Start(true);
    dlg.newForm();
    auto* list = qobject_cast<QComboBox*>(dlg.fieldWidget(Field::Prefecture));
    ASSERT_NE(list, nullptr);
    ASSERT_LT(list->maxVisibleItems(), list->count());
    list->showPopup();
    QWidget* popup = list->view()->window();
    ASSERT_TRUE(popup->isVisible());
    const int row = list->view()->sizeHintForRow(0);
    EXPECT_LE(popup->height(), (list->maxVisibleItems() + 1) * row);
    EXPECT_GT(popup->height(), (list->maxVisibleItems() - 1) * row);
    EXPECT_GE(popup->mapToGlobal(QPoint(0, 0)).y(),
              list->mapToGlobal(QPoint(0, list->height())).y() - 1);
    EXPECT_TRUE(list->view()->verticalScrollBar()->isVisible());
    list->hidePopup();
}

TEST_F(DesktopWindowTest, NewPutsTheFocusOnTheName) {
    PutSampleTemplate(dir_ / "work/form_au.def");
    CountingFormWindow& dlg = Start(true);
    dlg.newForm();
    EXPECT_EQ(QApplication::focusWidget(), dlg.fieldWidget(Field::Name));
}

TEST_F(DesktopWindowTest, AFailedCheckShowsTheFocusFrameEvenOnACheckBox) {
    PutSampleTemplate(dir_ / "work/form_au.def");
    CountingFormWindow& dlg = Start(true);
    dlg.newForm();
    FillValid();
    // The name and the only handle both private: the check puts the focus on the name's box.
    qobject_cast<QCheckBox*>(dlg.fieldWidget(Field::NameHidden))->setChecked(true);
    qobject_cast<QCheckBox*>(dlg.fieldWidget(Field::Handle1Hidden))->setChecked(true);
    prompts_.messageAnswers = {MessageResult::Ok};
    dlg.convert();
    QWidget* box = dlg.fieldWidget(Field::NameHidden);
    ASSERT_EQ(QApplication::focusWidget(), box);
    const QImage focused = box->grab().toImage();
    dlg.fieldWidget(Field::Phone)->setFocus(Qt::OtherFocusReason);
    EXPECT_NE(box->grab().toImage(), focused) << "no focus frame drawn";
}

TEST_F(DesktopWindowTest, ACharacterWithoutShiftJisFormIsNamedByItsCodePoint) {
    PutSampleTemplate(dir_ / "work/form_au.def");
    CountingFormWindow& dlg = Start();
    dlg.newForm();
    FillValid();
    SetWidgetText(dlg.fieldWidget(Field::City), U("\U00020BB7野市"));
    prompts_.messageAnswers = {MessageResult::Ok};
    dlg.convert();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_TRUE(prompts_.messages[0].text.contains(U("\U00020BB7」(U+20BB7)")))
        << prompts_.messages[0].text.toStdString();
    EXPECT_EQ(CodePoints(U("a\U00020BB7")), U("U+0061 U+20BB7"));
}

TEST_F(DesktopWindowTest, TheVersionLabelKeepsOffTheWindowsEdge) {
    PutSampleTemplate(dir_ / "work/form_au.def");
    CountingFormWindow& dlg = Start();
    QLabel* label = VersionLabel();
    const int right = label->x() + label->width();
    EXPECT_LE(right, dlg.formArea()->width() - label->fontMetrics().averageCharWidth());
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
}

TEST(DesktopLooks, TheConfirmationTextScrollsAndIsReachedWithTab) {
    SubmissionLines lines;
    for (int i = 0; i < 200; ++i) lines.push_back("line " + std::to_string(i));
    ScriptedPrompts prompts;
    prompts.promptAnswers = {{false, ""}};
    testing::TempFolder folder;
    ConfirmDialog confirm(lines, testing::MailOf(lines), SettingsFile(folder / "quendal.ini"));
    confirm.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&confirm));
    auto* text = confirm.textEdit();
    EXPECT_TRUE(text->verticalScrollBar()->isVisible());
    bool reached = false;
    for (int i = 0; i < 6 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == text;
    }
    EXPECT_TRUE(reached);
    confirm.close();
}

TEST(DesktopLooks, TheHandCursorsOutlineIsClosed) {
    // One fixed format with an alpha channel, so the checks below do not depend on how the
    // cursor's pixmap is stored.
    const QImage hand = HandCursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // No white pixel of the hand touches the transparent outside: the outline has no gap.
    int white = 0;
    for (int y = 0; y < hand.height(); ++y) {
        for (int x = 0; x < hand.width(); ++x) {
            if (hand.pixelColor(x, y) != QColor(Qt::white)) continue;
            ++white;
            // Only the four direct neighbours count; touching the outside at a corner is no gap.
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const QPoint next(x + dx, y + dy);
                // valid() comes first, so no pixel beyond the image is read; a white pixel on the
                // image's border fails as well.
                EXPECT_TRUE(hand.valid(next) && qAlpha(hand.pixel(next)) == 255)
                    << "gap beside " << x << "," << y;
            }
        }
    }
    // An empty or wholly transparent picture would pass the loop without a single check, so a fair
    // number of white pixels is required.
    EXPECT_GT(white, 100);
    // The point that clicks must lie on the drawn outline, not on the transparent ground beside
    // it.
    EXPECT_EQ(hand.pixelColor(kHandCursorHotSpot), QColor(Qt::black));
}

}  // namespace
}  // namespace quendal
