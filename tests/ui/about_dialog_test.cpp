#include "ui/about_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/cp932.h"
#include "platform/memory_status.h"
#include "scripted_prompts.h"
#include "ui/app_resources.h"
#include "ui/clickable_label.h"
#include "ui/readable_colour.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

using testing::ScriptedPrompts;

class AboutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    ScriptedPrompts prompts;
    AboutDialog dialog;
};

TEST_F(AboutTest, ShowsProductVersionRightsAndMemory) {
    EXPECT_EQ(WidgetText(dialog.versionLabel()),
              QStringLiteral("Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ Version 1.0.0.1"));
    EXPECT_EQ(WidgetText(dialog.rightsLabel()),
              QStringLiteral("Copyright (C) 2026 quendal developers"));
    EXPECT_EQ(WidgetText(dialog.memoryLabel()),
              QString::number(TotalPhysicalMemory() >> 10) + QStringLiteral(" KB"));
    EXPECT_EQ(QApplication::focusWidget(), dialog.okButton());
}

TEST(AboutBox, MemoryLineIsTheTotalInKibibytesRoundedDown) {
    const struct {
        uint64_t bytes;
        const char* line;
    } cases[] = {
        {0, "0 KB"},
        {1023, "0 KB"},
        {1024, "1 KB"},
        {2047, "1 KB"},
        // Beyond 32 bits: 5 GiB and 64 GiB.
        {5ull << 30, "5242880 KB"},
        {(64ull << 30) + 1023, "67108864 KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AboutDialog::MemoryLine(c.bytes), QString::fromUtf8(c.line));
}

TEST_F(AboutTest, LinksTakeTheThemesLinkColourUnderlinedAndShowTheHand) {
    for (QLabel* link : {dialog.homePageLink(), dialog.mailLink()}) {
        // The light palette's link colour is readable as it is.
        EXPECT_EQ(link->palette().color(QPalette::WindowText),
                  dialog.palette().color(QPalette::Link));
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->font().family(), dialog.font().family());
        EXPECT_EQ(link->font().pointSize(), dialog.font().pointSize());
        EXPECT_EQ(link->cursor().hotSpot(), QPoint(12, 1));
        EXPECT_FALSE(link->cursor().pixmap().isNull());
        EXPECT_FALSE(link->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    // Elsewhere the normal arrow.
    EXPECT_EQ(dialog.memoryLabel()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(dialog.versionLabel()->palette().color(QPalette::WindowText) == QColor(0, 0, 255));
}

TEST(ReadableColour, KeepsAReadableColourAndMovesAPaleOneTowardTheText) {
    const struct {
        QColor link, background, text;
        bool kept;
    } cases[] = {
        {QColor(0, 0, 255), Qt::white, Qt::black, true},
        // A dark theme's blue on its grey: 3.5:1 as the theme gives it.
        {QColor(0x35, 0x84, 0xe4), QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec), false},
        // Pure blue on the dark grey: 1.5:1.
        {QColor(0, 0, 255), QColor(0x35, 0x35, 0x35), Qt::white, false},
    };
    for (const auto& c : cases) {
        const QColor shown = ReadableOn(c.link, c.background, c.text);
        EXPECT_GE(ContrastRatio(shown, c.background), 4.5) << c.link.name().toStdString();
        EXPECT_EQ(shown == c.link, c.kept) << c.link.name().toStdString();
    }
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
}

TEST_F(AboutTest, AClickOpensTheLinksCurrentText) {
    EXPECT_TRUE(WidgetText(dialog.homePageLink()).startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(WidgetText(dialog.mailLink()).startsWith(QStringLiteral("mailto:")));
    QTest::mouseClick(dialog.homePageLink(), Qt::LeftButton);
    QTest::mouseClick(dialog.mailLink(), Qt::LeftButton);
    dialog.mailLink()->setText(QStringLiteral("mailto:other@example.jp"));
    QTest::mouseClick(dialog.mailLink(), Qt::LeftButton);
    const std::vector<QString> expected = {WidgetText(dialog.homePageLink()),
                                           QStringLiteral("mailto:dev@example.jp"),
                                           QStringLiteral("mailto:other@example.jp")};
    EXPECT_EQ(prompts.urls, expected);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(AboutTest, OtherNotificationsAndOtherItemsOpenNothing) {
    emit dialog.homePageLink()->doubleClicked();
    dialog.mailLink()->setFocus();
    dialog.okButton()->setFocus();
    for (QLabel* label : {dialog.memoryLabel(), dialog.versionLabel(), dialog.rightsLabel()})
        QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(prompts.urls.empty());
}

TEST_F(AboutTest, OkCloses) {
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(AppResources, HandCursorPointsWithItsFingertip) {
    const QCursor hand = HandCursor();
    EXPECT_EQ(hand.hotSpot(), QPoint(12, 1));
    const QImage image = hand.pixmap().toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    // The fingertip is drawn at the hot spot; the corner is clear.
    EXPECT_GT(qAlpha(image.pixel(12, 2)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_FALSE(AppIcon().pixmap(32, 32).isNull());
    EXPECT_FALSE(AppIcon().pixmap(16, 16).isNull());
}

}  // namespace
}  // namespace quendal
