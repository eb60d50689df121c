// The application's font, which every window takes (message boxes and Qt's own dialogs too).
#pragma once

#include <QFont>
#include <QStringList>
#include <functional>

namespace quendal {

// The Japanese user-interface fonts of Windows, newest first.
QStringList WindowsJapaneseUiFamilies();

// On Windows: `base` in the first of those fonts the machine has, else in an older Japanese
// font that it has (Qt's own pick under a Japanese locale may lack the glyphs or be a
// serif), else `base` as it is. Elsewhere `base` as it is: the desktop's font is the user's.
// `installed` answers whether the machine has a family (by its English or its own name).
QFont JapaneseUiFont(const QFont& base, const QString& platformName,
                     const std::function<bool(const QString&)>& installed);

// Sets the application's font by JapaneseUiFont, for the running platform and its fonts.
void UseJapaneseUiFont();

}  // namespace quendal
