/*
 * Checks the file-filter and extension helpers as plain functions, the real clipboard through
 * DefaultSeams, and the swap of the current seams for a scripted object. ShowMessage goes through
 * CurrentSeams, so an answer queued on the scripted object comes back to the caller and the call
 * is recorded there.
 */
#include "ui/seams.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "scripted_seams.h"

namespace quendal {
namespace {

TEST(FileFilter, BecomesQtsFormAndStarDotStarMatchesEveryName) {
    // Labels and patterns alternate between the bars, and trailing bars add no entry. *.* has to
    // become * because Qt would otherwise demand a dot in the name.
    EXPECT_EQ(QtFileFilter(QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ(*.txt)|*.txt|全てのﾌｧｲﾙ(*.*)|*.*|")),
              QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ(*.txt) (*.txt);;全てのﾌｧｲﾙ(*.*) (*)"));
    EXPECT_EQ(QtFileFilter(QStringLiteral("Forms|*.zrg;*.bak||")),
              QStringLiteral("Forms (*.zrg *.bak)"));
    EXPECT_EQ(QtFileFilter(QString()), QString());
}

TEST(FileFilter, DefaultExtensionOnlyForANameWithoutOne) {
    // Only a dot in the last path part counts, so /tmp/dir.d/out still gets .txt. An empty name
    // stays empty, and an empty extension adds no bare dot.
    const struct {
        const char* typed;
        const char* extension;
        const char* saved;
    } cases[] = {
        {"/tmp/out", "txt", "/tmp/out.txt"},
        {"/tmp/out.txt", "txt", "/tmp/out.txt"},
        {"/tmp/out.log", "txt", "/tmp/out.log"},
        {"/tmp/dir.d/out", "txt", "/tmp/dir.d/out.txt"},
        {"/tmp/out", "", "/tmp/out"},
        {"", "txt", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithDefaultExtension(QString::fromUtf8(c.typed), QString::fromUtf8(c.extension)),
                  QString::fromUtf8(c.saved))
            << c.typed;
    }
}

TEST(Seams, TheRealClipboardHoldsTheText) {
    DefaultSeams real;
    ASSERT_TRUE(real.SetClipboardText(QStringLiteral("一\n二\n")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("一\n二\n"));
}

TEST(Seams, ScriptedSeamsAreInPlaceForTheirLifetime) {
    // Kept to compare addresses: the inner block must end, and destroy the scripted object, before
    // the last check.
    Seams* before = &CurrentSeams();
    {
        testing::ScriptedSeams scripted;
        EXPECT_EQ(&CurrentSeams(), &scripted);
        scripted.messageAnswers.push_back(MessageResult::Yes);
        EXPECT_EQ(ShowMessage(nullptr, Cp932FromUtf8("保存しますか"), Cp932FromUtf8("確認"),
                              MessageIcon::Question, MessageButtons::YesNoCancel),
                  MessageResult::Yes);
        ASSERT_EQ(scripted.messages.size(), 1u);
        EXPECT_EQ(scripted.messages[0].text, QStringLiteral("保存しますか"));
        EXPECT_EQ(scripted.messages[0].caption, QStringLiteral("確認"));
        EXPECT_EQ(scripted.messages[0].icon, MessageIcon::Question);
        EXPECT_EQ(scripted.messages[0].buttons, MessageButtons::YesNoCancel);
        scripted.ExpectAllAnswersUsed();
    }
    EXPECT_EQ(&CurrentSeams(), before);
}

}  // namespace
}  // namespace quendal
