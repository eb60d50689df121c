// The windows on one screen, as ctest sets it up (the offscreen platform's screen size and
// QT_SCALE_FACTOR): each fits, or the form scrolls inside a window that fits.
// screen_fit_probe fits|scrolls
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstring>
#include <memory>

#include "scripted_prompts.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/submission_mail_of.h"
#include "ui/about_dialog.h"
#include "ui/confirm_dialog.h"
#include "ui/form_window.h"
#include "ui/mail_settings_dialog.h"

namespace quendal {
namespace {

bool gExpectScrolling = false;

// The window with its frame inside the screen's free area, once the frame is known.
void ExpectOnScreen(QWidget& window) {
    QApplication::processEvents();
    const QRect free = window.screen()->availableGeometry();
    EXPECT_TRUE(free.contains(window.frameGeometry())) << window.metaObject()->className();
}

TEST(ScreenFit, TheFormWindow) {
    testing::ScriptedPrompts prompts;
    prompts.messageAnswers = {MessageResult::Ok};  // no template here
    FormWindow dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ExpectOnScreen(dlg);
    auto* scroll = dlg.findChild<QScrollArea*>(QStringLiteral("screenFit"));
    EXPECT_EQ(scroll != nullptr, gExpectScrolling);
    if (scroll) {
        // Scrolled to the end, the last control, the comment, is in view.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
        QWidget* comment = dlg.fieldWidget(Field::Comment);
        const QRect shown(comment->mapTo(scroll->viewport(), QPoint(0, 0)), comment->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown.bottomRight()))
            << "viewport " << scroll->viewport()->width() << "x" << scroll->viewport()->height()
            << ", comment at " << shown.x() << "," << shown.y();
    }
}

TEST(ScreenFit, TheOtherWindows) {
    if (gExpectScrolling) GTEST_SKIP() << "the form window is the one that must scroll here";
    testing::ScriptedPrompts prompts;
    prompts.promptAnswers = {{false, ""}};
    testing::TempFolder folder;
    SubmissionLines lines(80, "line");
    ConfirmDialog confirm(lines, testing::MailOf(lines), SettingsFile(folder / "quendal.ini"));
    AboutDialog about;
    MailSettingsDialog settings{SettingsFile(folder / "quendal.ini")};
    for (QWidget* window : {static_cast<QWidget*>(&confirm), static_cast<QWidget*>(&about),
                            static_cast<QWidget*>(&settings)}) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ExpectOnScreen(*window);
        EXPECT_EQ(window->findChild<QScrollArea*>(QStringLiteral("screenFit")), nullptr)
            << window->metaObject()->className();
        window->hide();
    }
}

}  // namespace
}  // namespace quendal

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    quendal::gExpectScrolling = argc > 1 && std::strcmp(argv[1], "scrolls") == 0;
    return RUN_ALL_TESTS();
}
