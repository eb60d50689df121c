// A path as the file layer takes it (the system's bytes) and as a person reads it.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <string>

namespace quendal {

inline std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

inline QString FromNative(const std::string& nativePath) {
    return QFile::decodeName(QByteArray::fromStdString(nativePath));
}

inline QString ShownPath(const QString& path) { return QDir::toNativeSeparators(path); }
inline QString ShownPath(const std::string& nativePath) {
    return ShownPath(FromNative(nativePath));
}

}  // namespace quendal
