// A path as the file layer takes it (UTF-8 on every system: the Windows side widens it) and as
// a person reads it.
#pragma once

#include <QDir>
#include <QString>
#include <string>

namespace quendal {

// Qt's own paths use '/' everywhere; the file layer, and so every message that names a path,
// gets the system's separators.
inline std::string NativePath(const QString& path) {
    return QDir::toNativeSeparators(path).toUtf8().toStdString();
}

inline QString FromNative(const std::string& nativePath) { return QString::fromUtf8(nativePath); }

inline QString ShownPath(const QString& path) { return QDir::toNativeSeparators(path); }
inline QString ShownPath(const std::string& nativePath) {
    return ShownPath(FromNative(nativePath));
}

}  // namespace quendal
