// The windows on the screen that ctest gives the run (an offscreen screen of a given size and
// scale); QUENDAL_SCREEN_EXPECT says what the form window must do there:
//   fits      shown whole, as the template lays it out
//   vertical  taller than the screen: scrolls up and down, never sideways
//   both      larger both ways: scrolls both ways
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mail/mail_server_setting.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/ui/small_windows.h"
#include "tests/ui/submission_mail_of.h"
#include "ui/about_dialog.h"
#include "ui/confirm_dialog.h"
#include "ui/form_window.h"
#include "ui/mail_server_dialog.h"
#include "ui/mail_settings_dialog.h"
#include "ui/password_dialog.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;

std::string Expectation() {
    const char* value = std::getenv("QUENDAL_SCREEN_EXPECT");
    return value ? value : "";
}

QString Describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The control is seen: whole where the viewport can hold it, else from its top left corner.
::testing::AssertionResult InView(QWidget* control, QWidget* viewport) {
    const QRect place(control->mapTo(viewport, QPoint(0, 0)), control->size());
    const QRect seen = viewport->rect();
    const bool fits = place.width() <= seen.width() && place.height() <= seen.height();
    if (fits ? seen.contains(place) : seen.contains(place.topLeft()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << Describe(place).toStdString() << " in " << Describe(seen).toStdString();
}

// The window as it stands once the window system has placed it and the window has asked what
// its frame takes (a moment after it is shown).
void ShowPlaced(QWidget& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(400);
}

class FormWindowOnScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Expectation().empty()) << "run through ctest, which names the screen";
        saved_ = fs::current_path();
        fs::current_path(folder_.path());
        fs::copy_file(fs::path(QUENDAL_SOURCE_DIR) / "res" / "form_au.def", "form_au.def");
        dlg_ = std::make_unique<FormWindow>();
        ShowPlaced(*dlg_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
        dlg_->enableFields(true);
    }
    void TearDown() override {
        dlg_.reset();
        fs::current_path(saved_);
    }

    // The client area in pixels as the template lays it out.
    QSize Natural() const { return dlg_->formArea()->size(); }
    QRect Available() const { return dlg_->screen()->availableGeometry(); }

    testing::ScriptedPrompts prompts_;  // a box would fail the test
    testing::TempFolder folder_;
    fs::path saved_;
    std::unique_ptr<FormWindow> dlg_;
};

TEST_F(FormWindowOnScreen, StaysOnTheScreenWithTheMenuBarInView) {
    const QRect frame = dlg_->frameGeometry();
    EXPECT_TRUE(Available().contains(frame))
        << Describe(frame).toStdString() << " on " << Describe(Available()).toStdString();
    QMenuBar* bar = dlg_->menuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry(), QRect(0, 0, dlg_->width(), bar->sizeHint().height()));
    // Every menu title fits the bar: none is pushed behind its overflow button.
    for (QAction* menu : bar->actions()) {
        const QRect title = bar->actionGeometry(menu);
        EXPECT_TRUE(bar->rect().contains(title)) << menu->text().toStdString();
    }
}

TEST_F(FormWindowOnScreen, ShowsTheWholeFormOrScrollsAsTheScreenNeeds) {
    const std::string expect = Expectation();
    QScrollArea* scroll = dlg_->screenFit();
    const int menu = dlg_->menuBar()->height();
    if (expect == "fits") {
        EXPECT_EQ(scroll, nullptr);
        EXPECT_EQ(dlg_->size(), Natural() + QSize(0, menu));
        EXPECT_EQ(dlg_->formArea()->pos(), QPoint(0, menu));
        return;
    }
    ASSERT_NE(scroll, nullptr) << expect;
    EXPECT_EQ(scroll->geometry().top(), menu);
    EXPECT_EQ(scroll->geometry().bottom(), dlg_->height() - 1);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), expect == "both");
    // The window takes the screen's height, not less: as much of the form as can be seen.
    EXPECT_EQ(dlg_->frameGeometry().height(), Available().height());
    if (expect == "vertical") {
        // The scroll bar's width is added, so that no column of the form hides behind it.
        EXPECT_EQ(scroll->viewport()->width(), Natural().width());
    }
}

// `count` times the widest of `characters` in `widget`'s font.
QString Widest(const QWidget* widget, const char* characters, int count) {
    QChar widest;
    for (const char* c = characters; *c; ++c) {
        if (widget->fontMetrics().horizontalAdvance(QLatin1Char(*c)) >
            widget->fontMetrics().horizontalAdvance(widest))
            widest = QLatin1Char(*c);
    }
    return QString(count, widest);
}

// Where the value is seen whole, not scrolled inside its box: from its first character's
// cursor to its last's is the whole text's width.
::testing::AssertionResult ShowsWhole(QLineEdit* edit, const QString& value) {
    edit->setText(value);
    edit->setCursorPosition(0);
    const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    edit->setCursorPosition(static_cast<int>(value.size()));
    const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    if (end - start == edit->fontMetrics().horizontalAdvance(value))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "scrolled in a box " << edit->width() << " pixels wide";
}

// A value of a fixed shape shows whole at its longest, in its widest characters, and every
// prefecture shows whole in its list; the rule under the menu runs from edge to edge.
TEST_F(FormWindowOnScreen, EachShapedValueShowsWholeAndTheRuleSpansTheWindow) {
    auto edit = [&](Field field) { return qobject_cast<QLineEdit*>(dlg_->fieldWidget(field)); };
    const struct {
        Field field;
        QString value;
    } cases[] = {
        {Field::AuthorNumber, QStringLiteral("PA012345")},
        {Field::AuthorNumber,
         QStringLiteral("PA") + Widest(edit(Field::AuthorNumber), "0123456789", 6)},
        {Field::PostalCode, QStringLiteral("150-0002")},
        {Field::PostalCode, Widest(edit(Field::PostalCode), "0123456789", 3) + QLatin1Char('-') +
                                Widest(edit(Field::PostalCode), "0123456789", 4)},
        {Field::Phone, QStringLiteral("03-0000-0000")},
        {Field::Phone, Widest(edit(Field::Phone), "0123456789-", 15)},
    };
    for (const auto& c : cases) {
        EXPECT_LE(ToCp932(c.value)->size(), TextLimit(RowOf(c.field)));
        EXPECT_TRUE(ShowsWhole(edit(c.field), c.value)) << c.value.toStdString();
    }
    auto* list = qobject_cast<QComboBox*>(dlg_->fieldWidget(Field::Prefecture));
    QStyleOptionComboBox option;
    option.initFrom(list);
    const QRect shown = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, list);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(i)), shown.width())
            << list->itemText(i).toStdString();

    QFrame* rule = nullptr;
    for (auto* frame : dlg_->formArea()->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (frame->pos() == QPoint(0, 0) && frame->height() <= 2) rule = frame;
    ASSERT_NE(rule, nullptr);
    EXPECT_GE(rule->x() + rule->width(), dlg_->formArea()->width());
}

// Tab walks the fields in the table's order, each brought into view as it gets the focus; the
// scroll area is no stop of its own.
TEST_F(FormWindowOnScreen, TabReachesEveryControlAndShowsIt) {
    std::vector<QWidget*> stops;
    for (const FormField& f : FormFields()) {
        // Radios of one group are one stop: Tab enters the group at its checked button.
        QWidget* w = f.kind == FieldKind::Kind ? dlg_->newKindButton() : dlg_->fieldWidget(f.field);
        if (!IsLaterSlot(f) && w->isEnabled()) stops.push_back(w);
    }
    ASSERT_GT(stops.size(), 20u);
    stops.front()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QWidget* viewport =
        dlg_->screenFit() ? dlg_->screenFit()->viewport() : static_cast<QWidget*>(dlg_.get());
    for (size_t i = 0; i < stops.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, stops[i]) << "stop " << i;
        EXPECT_TRUE(InView(focused, viewport)) << "stop " << i;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), stops.front()) << "Tab after the last stop";
}

// The focus put by the code (a failed check names its control) also scrolls the control into
// view.
TEST_F(FormWindowOnScreen, FocusFromTheCodeShowsItsControl) {
    dlg_->changeKindButton()->click();  // the author number opens
    for (QWidget* control :
         {dlg_->fieldWidget(Field::Comment), static_cast<QWidget*>(dlg_->newKindButton()),
          dlg_->fieldWidget(Field::Phone), dlg_->fieldWidget(Field::AuthorNumber),
          dlg_->fieldWidget(Field::Url2)}) {
        const std::string id = control->objectName().toStdString();
        control->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), control) << id;
        QWidget* viewport =
            dlg_->screenFit() ? dlg_->screenFit()->viewport() : static_cast<QWidget*>(dlg_.get());
        EXPECT_TRUE(InView(control, viewport)) << id;
    }
}

// Every window keeps inside the screen, whatever its size (the form window:
// StaysOnTheScreenWithTheMenuBarInView).
TEST(WindowsOnScreen, EveryWindowStaysOnTheScreen) {
    testing::ScriptedPrompts prompts;
    testing::TempFolder folder;
    const std::string ini = folder / "quendal.ini";
    WriteMailServer(ini, "mail.example.jp");
    const SubmissionLines lines(80, "line");
    for (const auto& make : testing::SmallWindows(lines, ini)) {
        auto dialog = make();
        ShowPlaced(*dialog);
        const QRect available = dialog->screen()->availableGeometry();
        EXPECT_TRUE(available.contains(dialog->frameGeometry()))
            << dialog->metaObject()->className() << ": "
            << Describe(dialog->frameGeometry()).toStdString() << " on "
            << Describe(available).toStdString();
    }
}

}  // namespace
}  // namespace quendal
