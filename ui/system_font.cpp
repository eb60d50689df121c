/*
 * Chooses an installed Japanese font for the application on Windows and keeps the current font
 * elsewhere.
 */
#include "ui/system_font.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>

#include "ui/template_dialog.h"

namespace quendal {

QStringList WindowsJapaneseUiFamilies() {
    return {QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI"),
            QStringLiteral("MS UI Gothic")};
}

QFont JapaneseUiFont(const QFont& base, const QString& platformName,
                     const std::function<bool(const QString&)>& installed) {
    if (platformName != QLatin1String("windows")) return base;
    // The first installed family wins, so a template font is used only when none of the interface
    // fonts is there.
    for (const QStringList& choices : {WindowsJapaneseUiFamilies(), DialogFontFamilies()}) {
        for (const QString& family : choices) {
            if (installed(family)) {
                // Copied from `base` to keep its size and weight; only the family changes.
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
