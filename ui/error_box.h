// The windows' one place where what the core throws becomes a box for the person (the error
// convention is written down in platform/file_error.h).
#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace quendal {

// The exception's own words: a FileError's reason, a refused form file's message, a mail
// failure's text, else what().
QString ErrorDetail(const std::exception& error);

// The windows' one warning: a box with `text` and OK, under the error caption unless another is
// given.
void ShowWarning(QWidget* owner, const QString& text, const QString& caption = QString());

// A warning box with the error caption: `headline` (what could not be done; may be empty),
// then ErrorDetail on the next line.
void ShowErrorBox(QWidget* owner, const QString& headline, const std::exception& error);

}  // namespace quendal
