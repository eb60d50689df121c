#include "ui/autosave_text.h"

#include <QJsonDocument>

namespace quendal {
namespace {

constexpr int kFormat = 1;

}  // namespace

QByteArray AutosaveText(const AutosaveContent& content) {
    QJsonObject root;
    root[QStringLiteral("format")] = kFormat;
    // The path as the system's bytes, which need not be UTF-8.
    root[QStringLiteral("path")] =
        QString::fromLatin1(QByteArray::fromStdString(content.path).toBase64());
    root[QStringLiteral("kept")] = content.kept.toString(Qt::ISODate);
    root[QStringLiteral("fields")] = content.fields;
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<AutosaveContent> ReadAutosaveText(const QByteArray& text) {
    const QJsonDocument json = QJsonDocument::fromJson(text);
    const QJsonObject root = json.object();
    if (!json.isObject() || root.value(QStringLiteral("format")).toInt() != kFormat)
        return std::nullopt;
    AutosaveContent content;
    content.path = QByteArray::fromBase64(root.value(QStringLiteral("path")).toString().toLatin1())
                       .toStdString();
    content.kept =
        QDateTime::fromString(root.value(QStringLiteral("kept")).toString(), Qt::ISODate);
    content.fields = root.value(QStringLiteral("fields")).toObject();
    return content;
}

}  // namespace quendal
