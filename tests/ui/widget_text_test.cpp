/*
 * Checks that text passes between CP932 bytes and Qt widgets without loss, and what happens where
 * one side cannot hold it: undecodable bytes are replaced, while an unencodable character makes
 * the read fail.
 */
#include "ui/widget_text.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/cp932.h"

namespace quendal {
namespace {

TEST(WidgetText, MultiLineEditsGiveTheirBreaksAsCrLf) {
    QPlainTextEdit edit;
    const std::string cp932 = Cp932FromUtf8("一行目\r\n二行目\r\n");
    SetWidgetTextCp932(&edit, cp932);
    // The widget holds plain line feeds; reading it back must restore each CR LF, the last one
    // included.
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("一行目\n二行目\n"));
    EXPECT_EQ(WidgetTextCp932(&edit), cp932);
}

TEST(WidgetText, DecodesAndEncodesSingleLineWidgets) {
    const std::string cp932 = Cp932FromUtf8("ﾒｰﾙ～テスト");
    QLineEdit edit;
    QLabel label;
    QComboBox combo;
    // The first item added to an empty combo box becomes the current one, which is the text read
    // below.
    combo.addItem(FromCp932(cp932));
    for (QWidget* widget : {static_cast<QWidget*>(&edit), static_cast<QWidget*>(&label)}) {
        SetWidgetTextCp932(widget, cp932);
        EXPECT_EQ(WidgetTextCp932(widget), cp932);
    }
    EXPECT_EQ(WidgetTextCp932(&combo), cp932);
}

TEST(WidgetText, BytesThatDoNotDecodeShowAsReplacementCharacters) {
    QLabel label;
    // 0x81 opens a two-byte character whose second byte is absent.
    SetWidgetTextCp932(&label, std::string("A\x81", 2));
    EXPECT_EQ(label.text(), QStringLiteral("A\uFFFD"));
}

TEST(WidgetText, ACharacterWithoutCp932FormIsNamed) {
    QLineEdit edit;
    edit.setText(QStringLiteral("mail\U0001F600"));
    Cp932Failure failure;
    EXPECT_EQ(WidgetTextCp932(&edit, &failure), std::nullopt);
    EXPECT_EQ(failure.character, U'\U0001F600');
    // The four letters of "mail" come before it.
    EXPECT_EQ(failure.offset, 4u);
}

}  // namespace
}  // namespace quendal
