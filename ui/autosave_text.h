// The autosave file's text: the form's file and the fields as typed, as one JSON object.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <optional>
#include <string>

namespace quendal {

struct AutosaveContent {
    std::string path;    // the form's file in the system's bytes; empty for a new form
    QDateTime kept;      // when it was kept, to the second
    QJsonObject fields;  // by the field table's keys: texts as typed, kind, flags, list indexes
};

QByteArray AutosaveText(const AutosaveContent& content);
// Nothing for a text that is no autosave of this format.
std::optional<AutosaveContent> ReadAutosaveText(const QByteArray& text);

}  // namespace quendal
