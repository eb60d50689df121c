#include "ui/password_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace quendal {
namespace {

TEST(PasswordDlg, AsksForTheUsersPasswordMaskedAndOffersToKeepItOnlyWhenItCan) {
    for (bool offer : {false, true}) {
        PasswordDialog dialog({QStringLiteral("smtp.example.jp"), QStringLiteral("taro"), offer});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ﾊﾟｽﾜｰﾄﾞ入力"));
        EXPECT_TRUE(dialog.promptLabel()->text().contains(QStringLiteral("smtp.example.jp")));
        EXPECT_TRUE(dialog.promptLabel()->text().contains(QStringLiteral("「taro」")));
        EXPECT_EQ(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(QApplication::focusWidget(), dialog.passwordEdit());
        EXPECT_EQ(dialog.saveCheck()->isVisible(), offer);
        EXPECT_EQ(dialog.saveCheck()->text(), QStringLiteral("ﾊﾟｽﾜｰﾄﾞを保存する"));
        EXPECT_FALSE(dialog.saveCheck()->isChecked());

        QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("p@ss word!"));
        if (offer) QTest::mouseClick(dialog.saveCheck(), Qt::LeftButton);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.answer().password, QStringLiteral("p@ss word!"));
        EXPECT_EQ(dialog.answer().save, offer);
    }
}

// OK is drawn as the default: Enter presses it, and Esc cancels.
TEST(PasswordDlg, EnterConfirmsAndEscapeCancels) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        PasswordDialog dialog({QStringLiteral("smtp.example.jp"), QStringLiteral("taro"), true});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("secret"));
        QTest::keyClick(dialog.passwordEdit(), key);
        EXPECT_FALSE(dialog.isVisible()) << key;
        const bool ok = key != Qt::Key_Escape;
        EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected) << key;
        EXPECT_EQ(dialog.answer().password, ok ? QStringLiteral("secret") : QString()) << key;
    }
}

TEST(PasswordDlg, CancelGivesNothing) {
    PasswordDialog dialog({QStringLiteral("smtp.example.jp"), QStringLiteral("taro"), true});
    dialog.show();
    QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("secret"));
    QTest::mouseClick(dialog.saveCheck(), Qt::LeftButton);
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.answer().password.isEmpty());
    EXPECT_FALSE(dialog.answer().save);
}

}  // namespace
}  // namespace quendal
