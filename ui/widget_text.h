// Where CP932 text meets a widget. Multi-line edits hold their breaks as CR LF, as the form's
// texts do; Qt keeps them as LF inside.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cp932.h"

class QWidget;

namespace quendal {

QString FromCp932(std::string_view cp932);
// Nothing when a character has no CP932 form; `failure` then names it.
std::optional<std::string> ToCp932(const QString& text, Cp932Failure* failure = nullptr);

// CR LF → LF for a widget, and back.
QString ToWidgetLineBreaks(const QString& text);
QString FromWidgetLineBreaks(const QString& text);

// The text of an edit, label, button, checkbox or drop-down list (its current entry).
// Multi-line edits give their breaks as CR LF.
QString WidgetText(const QWidget* widget);
std::optional<std::string> WidgetTextCp932(const QWidget* widget, Cp932Failure* failure = nullptr);

// "U+20BB7", one per character, space-separated: a character no installed font can show is
// still named.
QString CodePoints(const QString& text);

void SetWidgetText(QWidget* widget, const QString& text);
void SetWidgetTextCp932(QWidget* widget, std::string_view cp932);

}  // namespace quendal
