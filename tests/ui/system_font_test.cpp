#include "ui/system_font.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace quendal {
namespace {

struct FontCase {
    const char* platform;
    QStringList installed;
    QString expected;  // empty: the base font's families untouched
};

TEST(JapaneseUiFont, TheNewestWindowsFontPresentElseAnOlderJapaneseFontElseTheBase) {
    const FontCase cases[] = {
        {"windows", {"Segoe UI", "Meiryo UI", "Yu Gothic UI", "MS UI Gothic"}, "Yu Gothic UI"},
        {"windows", {"MS UI Gothic", "meiryo ui"}, "Meiryo UI"},
        {"windows", {"Tahoma", "MS UI Gothic"}, "MS UI Gothic"},
        // Wine under a Japanese locale: none of Windows' own, IPA Gothic through fontconfig.
        {"windows", {"Tahoma", "IPAPGothic"}, "IPAPGothic"},
        {"windows", {"Tahoma"}, ""},
        // A Linux desktop keeps its own font even where the Windows fonts are installed.
        {"xcb", {"Yu Gothic UI", "IPAPGothic"}, ""},
        {"offscreen", {"Meiryo UI"}, ""},
    };
    QFont base(QStringLiteral("Base Sans"), 11);
    base.setBold(true);
    for (const FontCase& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + ": " + c.installed.join(", ").toStdString());
        const QFont font =
            JapaneseUiFont(base, QString::fromLatin1(c.platform), [&](const QString& family) {
                return c.installed.contains(family, Qt::CaseInsensitive);
            });
        EXPECT_EQ(font.families(),
                  c.expected.isEmpty() ? base.families() : QStringList{c.expected});
        EXPECT_EQ(font.pointSize(), 11);
        EXPECT_TRUE(font.bold());
    }
}

}  // namespace
}  // namespace quendal
