#include "ui/template_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <memory>
#include <vector>

#include "res/dialog_template.h"
#include "res/resource_ids.h"
#include "ui/static_label.h"

namespace quendal {
namespace {

// One rectangle as x, y, width and height in dialog units, the base units to map it with, and the
// pixels expected.
struct UnitCase {
    QRect units;
    DialogBaseUnits base;
    QRect pixels;
};

// Horizontal units scale by base.x / 4 and vertical ones by base.y / 8, with halves rounded up.
// The size is the difference of the rounded edges, not the rounded size: 63 units at base 6 are
// 94.5 pixels, yet the width is 306 - 212 = 94. Mapping sizes on their own would give 95 and let
// neighbouring controls drift apart by a pixel.
TEST(DialogUnits, EachEdgeIsMappedWithRounding) {
    const UnitCase cases[] = {
        {{0, 0, 4, 8}, {6, 13}, {0, 0, 6, 13}},
        // left 211.5 → 212, right 306; top 599.625 → 600, bottom 622.375 → 622
        {{141, 369, 63, 14}, {6, 13}, {212, 600, 94, 22}},
        // 1 unit high still draws: 13/8 rounds to 2
        {{36, 60, 174, 1}, {6, 13}, {54, 98, 261, 1}},
        {{6, 6, 267, 357}, {7, 16}, {11, 12, 467, 714}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DialogUnitsToPixels(c.units, c.base), c.pixels)
            << c.units.x() << "," << c.units.y() << "," << c.units.width() << ","
            << c.units.height();
    }
}

TEST(DialogFont, FindsAJapaneseFamilyOfTheList) {
    // QFontInfo reports the font that was really resolved, so this needs at least one family of
    // the list installed. MS PGothic only has to come first in the list, not to be present.
    const QFontInfo info(DialogFont(9));
    EXPECT_TRUE(DialogFontFamilies().contains(info.family())) << info.family().toStdString();
    EXPECT_EQ(DialogFontFamilies().first(), QStringLiteral("MS PGothic"));
    EXPECT_EQ(info.pointSize(), 9);
}

TEST(DialogFont, BaseUnitsComeFromTheDialogsFont) {
    CTemplateDialog dialog(kConfirmDialogId, KeyFilter::None);
    const DialogBaseUnits base = dialog.baseUnits();
    EXPECT_EQ(base, BaseUnitsFor(DialogFont(9)));
    // A 9-point font at any usual resolution.
    EXPECT_GE(base.x, 4);
    // The exact values depend on the installed font and the resolution, hence a range instead of
    // fixed numbers.
    EXPECT_LE(base.x, 12);
    EXPECT_GE(base.y, 10);
    EXPECT_LE(base.y, 30);
}

struct PlacedItem {
    int dialog;
    int id;
    QRect units;
};

// The expected pixels are computed from each dialog's own base units, so the test holds for
// whatever font was found. The unit rectangles are written out here, which makes a changed
// template show up.
TEST(TemplateDialog, PlacesItemsAtTheirDialogUnitRectangles) {
    const PlacedItem items[] = {
        {kConfirmDialogId, kConfirmText, {6, 6, 267, 357}},
        {kConfirmDialogId, kConfirmSend, {141, 369, 63, 14}},
        {kConfirmDialogId, kOkButton, {207, 369, 63, 14}},
        {kMailServerDialogId, kMailServerEdit, {18, 57, 177, 14}},
        {kMailServerDialogId, kCancelButton, {213, 20, 50, 14}},
        {kAboutDialogId, kAboutHomePageLink, {79, 72, 113, 8}},
        {kAboutDialogId, kAboutMemoryText, {96, 48, 72, 8}},
    };
    for (const auto& placed : items) {
        CTemplateDialog dialog(placed.dialog, KeyFilter::None);
        QWidget* widget = dialog.item(placed.id);
        ASSERT_NE(widget, nullptr) << placed.dialog << "/" << placed.id;
        EXPECT_EQ(widget->geometry(), DialogUnitsToPixels(placed.units, dialog.baseUnits()))
            << placed.dialog << "/" << placed.id;
    }
}

TEST(TemplateDialog, HasTheTemplatesFixedSizeAndCaption) {
    const struct {
        int id;
        QSize units;
        const char* caption;
    } dialogs[] = {{kAboutDialogId, {263, 105}, "ﾊﾞｰｼﾞｮﾝ情報"},
                   {kConfirmDialogId, {282, 387}, "申請ﾌｫｰﾑ確認"},
                   {kMailServerDialogId, {270, 85}, "ﾒｰﾙｻｰﾊﾞｰ入力"}};
    for (const auto& d : dialogs) {
        CTemplateDialog dialog(d.id, KeyFilter::None);
        const QSize pixels = dialog.mapDialogRect(QRect(QPoint(0, 0), d.units)).size();
        EXPECT_EQ(dialog.size(), pixels) << d.id;
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        EXPECT_EQ(dialog.minimumSize(), pixels) << d.id;
        EXPECT_EQ(dialog.maximumSize(), pixels) << d.id;
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(d.caption)) << d.id;
    }
}

TEST(TemplateDialog, LooksItemsUpByIdAndMakesTheirKinds) {
    CTemplateDialog dialog(kConfirmDialogId, KeyFilter::None);
    auto* edit = dialog.itemAs<QPlainTextEdit>(kConfirmText);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(edit->focusPolicy(), Qt::ClickFocus);  // no tab stop

    auto* close = dialog.itemAs<QPushButton>(kOkButton);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("閉じる"));
    EXPECT_TRUE(close->isDefault());
    EXPECT_EQ(close->focusPolicy(), Qt::StrongFocus);

    // An id that the template does not contain gives null, so callers can test the result before
    // use.
    EXPECT_EQ(dialog.item(4711), nullptr);

    CTemplateDialog prompt(kMailServerDialogId, KeyFilter::None);
    // The three explanations share the id the code never addresses.
    EXPECT_EQ(prompt.item(kUnaddressedId), nullptr);
    // The labels exist although the lookup by id refuses them; they can be reached only by type.
    EXPECT_EQ(prompt.clientArea()->findChildren<QLabel*>().size(), 3);
    EXPECT_NE(prompt.itemAs<QLineEdit>(kMailServerEdit), nullptr);
}

// Counts the clicks of every button of a dialog, by their own signals.
class ButtonClicks {
  public:
    // Takes the buttons present at this moment, so it must be built after the dialog has its
    // controls. A button added later is not counted.
    explicit ButtonClicks(const QDialog& dialog) {
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            buttons_.push_back(button);
            spies_.push_back(std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
        }
    }
    int count() const {
        int clicks = 0;
        for (const auto& spy : spies_) clicks += static_cast<int>(spy->count());
        return clicks;
    }
    // The buttons that were clicked.
    std::vector<QObject*> clicked() const {
        std::vector<QObject*> buttons;
        // The same index in both vectors means the same button; the constructor fills them in
        // step.
        for (size_t i = 0; i < spies_.size(); ++i)
            if (spies_[i]->count() > 0) buttons.push_back(buttons_[i]);
        return buttons;
    }

  private:
    // Not owned: the dialog must outlive the use of these pointers.
    std::vector<QObject*> buttons_;
    std::vector<std::unique_ptr<QSignalSpy>> spies_;
};

// Shows a dialog and waits until it is the active window, so that focus and keys are real.
void ShowActive(QDialog& dialog) {
    // The assertion needs a function returning void, and its failure leaves only this helper; the
    // calling test runs on.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

TEST(TemplateDialog, StartsOnTheFirstTabStopAndTabsInTemplateOrder) {
    CTemplateDialog dialog(kConfirmDialogId, KeyFilter::SwallowEnterAndEscape);
    ShowActive(dialog);
    // The first entry is checked before any Tab is sent, which proves the starting focus. The
    // repeated kConfirmCopy at the end proves that Tab wraps round from the last button to the
    // first.
    const int order[] = {kConfirmCopy, kConfirmSaveText, kConfirmSend, kOkButton,
                         kConfirmCopy};  // the read-only edit is no tab stop
    for (int id : order) {
        EXPECT_EQ(QApplication::focusWidget(), dialog.item(id)) << id;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

// A key sent to the control focusId of the given dialog.
struct KeyCase {
    int dialog;
    int focusId;
    Qt::Key key;
};

TEST(KeyFilter, EnterAndEscapeDoNothingWhenBothAreSwallowed) {
    const KeyCase cases[] = {
        {kAboutDialogId, kOkButton, Qt::Key_Return},
        {kAboutDialogId, kOkButton, Qt::Key_Enter},
        {kAboutDialogId, kOkButton, Qt::Key_Escape},
        {kConfirmDialogId, kConfirmCopy, Qt::Key_Return},
        {kConfirmDialogId, kOkButton, Qt::Key_Return},
        {kConfirmDialogId, kOkButton, Qt::Key_Escape},
        {kConfirmDialogId, kConfirmText, Qt::Key_Return},
        {kMailServerDialogId, kMailServerEdit, Qt::Key_Return},
        {kMailServerDialogId, kMailServerEdit, Qt::Key_Escape},
        {kMailServerDialogId, kOkButton, Qt::Key_Return},
        {kMailServerDialogId, kCancelButton, Qt::Key_Return},
        {kMailServerDialogId, kCancelButton, Qt::Key_Escape},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, so that one key's effect cannot carry over into the next.
        CTemplateDialog dialog(c.dialog, KeyFilter::SwallowEnterAndEscape);
        ButtonClicks clicks(dialog);
        QSignalSpy finished(&dialog, &QDialog::finished);
        ShowActive(dialog);
        dialog.item(c.focusId)->setFocus();
        QTest::keyClick(dialog.item(c.focusId), c.key);
        // Lets queued events run first; a close or click that was only posted would otherwise go
        // unseen by the checks below.
        QApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible()) << c.dialog << "/" << c.focusId << " key " << c.key;
        EXPECT_EQ(finished.count(), 0) << c.dialog << "/" << c.focusId << " key " << c.key;
        // Catches a button that was pressed without ending the dialog, such as kConfirmCopy, which
        // the two checks above would not notice.
        EXPECT_EQ(clicks.count(), 0) << c.dialog << "/" << c.focusId << " key " << c.key;
    }
    // The read-only edit did not take the Enter as a line break either.
    CTemplateDialog dialog(kConfirmDialogId, KeyFilter::SwallowEnterAndEscape);
    ShowActive(dialog);
    auto* edit = dialog.itemAs<QPlainTextEdit>(kConfirmText);
    // Made editable so that only the key filter is left to stop the line break; a read-only edit
    // would refuse it anyway.
    edit->setReadOnly(false);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->toPlainText(), QString());
}

TEST(KeyFilter, EscapeOnlyLetsEnterReachTheDefaultButton) {
    CTemplateDialog dialog(kMailServerDialogId, KeyFilter::SwallowEscape);
    QSignalSpy finished(&dialog, &QDialog::finished);
    ShowActive(dialog);
    dialog.item(kMailServerEdit)->setFocus();
    // Escape goes first, because the Enter that follows ends the dialog. The single finished
    // signal checked afterwards must therefore come from Enter.
    QTest::keyClick(dialog.item(kMailServerEdit), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(dialog.item(kMailServerEdit), Qt::Key_Return);
    ASSERT_EQ(finished.count(), 1);
    // The first argument of the first finished signal is the dialog's result code.
    EXPECT_EQ(finished.first().first().toInt(), QDialog::Accepted);
}

TEST(KeyFilter, WithoutAFilterEscapeCancels) {
    CTemplateDialog dialog(kMailServerDialogId, KeyFilter::None);
    QSignalSpy finished(&dialog, &QDialog::finished);
    ShowActive(dialog);
    // With no filter in the way, QDialog's own handling of Escape applies and rejects the dialog.
    QTest::keyClick(dialog.item(kMailServerEdit), Qt::Key_Escape);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().first().toInt(), QDialog::Rejected);
}

TEST(TemplateDialog, ButtonsOneAndTwoEndTheDialog) {
    for (int id : {kOkButton, kCancelButton}) {
        CTemplateDialog dialog(kMailServerDialogId, KeyFilter::SwallowEnterAndEscape);
        ButtonClicks clicks(dialog);
        ShowActive(dialog);
        // click() presses the button without any key or mouse event, so the key filter plays no
        // part here.
        dialog.itemAs<QPushButton>(id)->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), id == kOkButton ? QDialog::Accepted : QDialog::Rejected);
        ASSERT_EQ(clicks.count(), 1);
        // The count alone would also accept a click that landed on the wrong button; this ties it
        // to the one pressed.
        EXPECT_EQ(clicks.clicked(), std::vector<QObject*>{dialog.item(id)});
    }
}

// The focus frame is drawn from the start and after a click, not only once Tab was pressed.
TEST(TemplateDialog, TheFocusIsAlwaysShown) {
    for (int id : {kAboutDialogId, kConfirmDialogId, kMailServerDialogId, kMailSettingsDialogId,
                   kPasswordDialogId}) {
        CTemplateDialog dialog(id, KeyFilter::None);
        ShowActive(dialog);
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || !button->isEnabled()) continue;
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2));
            if (!dialog.isVisible()) ShowActive(dialog);
            button->setFocus(Qt::MouseFocusReason);
            QStyleOption option;
            option.initFrom(button);
            EXPECT_TRUE(option.state & QStyle::State_HasFocus) << id;
            EXPECT_TRUE(option.state & QStyle::State_KeyboardFocusChange)
                << id << " " << button->text().toStdString();
        }
    }
}

TEST(TemplateDialog, SpaceOnTheFocusedButtonPressesIt) {
    CTemplateDialog dialog(kMailServerDialogId, KeyFilter::SwallowEnterAndEscape);
    ShowActive(dialog);
    dialog.item(kCancelButton)->setFocus();
    // Space is not among the swallowed keys, so a focused button can still be pressed from the
    // keyboard while Enter and Escape do nothing.
    QTest::keyClick(dialog.item(kCancelButton), Qt::Key_Space);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(TemplateDialog, OnlyNotifyingStaticsTakeTheMouse) {
    CTemplateDialog dialog(kAboutDialogId, KeyFilter::SwallowEnterAndEscape);
    ShowActive(dialog);
    // The link is found as a CStaticLabel, the type that has the clicked signal; the memory text
    // is an ordinary QLabel.
    auto* link = dialog.itemAs<CStaticLabel>(kAboutHomePageLink);
    auto* plain = dialog.itemAs<QLabel>(kAboutMemoryText);
    ASSERT_NE(link, nullptr);
    ASSERT_NE(plain, nullptr);
    QSignalSpy linkClicks(link, &CStaticLabel::clicked);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(linkClicks.count(), 1);
    // A plain static reports nothing and lets the click through.
    EXPECT_EQ(qobject_cast<CStaticLabel*>(plain), nullptr);
    EXPECT_TRUE(plain->testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace
}  // namespace quendal

namespace quendal {
namespace {

// A label whose text is longer than its rectangle (the template was laid out for a narrower
// font) grows to its text where that covers no other control; the dialog grows with it.
const DialogItem kCutLabelItems[] = {
    {10, ItemKind::StaticText, "とても長いラベルの文字列です", ItemStyle::kNone, 2, 2, 10, 8},
    {11, ItemKind::StaticText, "隣に部品のあるとても長いラベル", ItemStyle::kNone, 2, 20, 10, 8},
    {12, ItemKind::Edit, "", ItemStyle::kBorder, 14, 20, 20, 12},
};
// Label 10 has its row to itself. Label 11 ends at unit 12 and the edit beside it starts at unit
// 14, so there is no room for its text.
const DialogTemplate kCutLabels = {999, "cut", 40, 40, 9, DialogStyle::kCaption, 0, kCutLabelItems};

TEST(TemplateDialog, ACutLabelGrowsWhereItCoversNothing) {
    CTemplateDialog dialog(kCutLabels, KeyFilter::None);
    const QFontMetrics metrics(dialog.font());
    auto* free = dialog.itemAs<QLabel>(10);
    auto* blocked = dialog.itemAs<QLabel>(11);
    // Measured with the dialog's own font, so the check holds for any installed font. The blocked
    // label must keep exactly its template rectangle, even though its text stays cut.
    EXPECT_GE(free->width(), metrics.horizontalAdvance(free->text()));
    EXPECT_GE(dialog.width(), free->geometry().right());
    EXPECT_EQ(blocked->geometry(), dialog.mapDialogRect(QRect(2, 20, 10, 8)));
}

}  // namespace
}  // namespace quendal
