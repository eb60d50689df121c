#include "ui/system_font.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>

namespace quendal {

QStringList WindowsJapaneseUiFamilies() {
    return {QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI"),
            QStringLiteral("MS UI Gothic")};
}

QFont JapaneseUiFont(const QFont& base, const QString& platformName,
                     const std::function<bool(const QString&)>& installed) {
    if (platformName != QLatin1String("windows")) return base;
    // Then the older Japanese families, and those that hold the same glyphs on a machine
    // without them.
    const QStringList older = {QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                               QStringLiteral("Noto Sans CJK JP")};
    for (const QStringList& choices : {WindowsJapaneseUiFamilies(), older}) {
        for (const QString& family : choices) {
            if (installed(family)) {
                QFont font = base;
                font.setFamilies({family});
                return font;
            }
        }
    }
    return base;
}

void UseJapaneseUiFont() {
    QApplication::setFont(
        JapaneseUiFont(QApplication::font(), QGuiApplication::platformName(),
                       [](const QString& family) { return QFontDatabase::hasFamily(family); }));
}

}  // namespace quendal
