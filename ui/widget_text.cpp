/*
 * Reads and writes widget text as QString or CP932 bytes. The CP932 calls are thin wrappers:
 * writing decodes first and then sets the text, reading takes the text and then encodes it, so
 * only reading can fail. Line breaks are converted for multi-line edits alone, on the way in and
 * out.
 */
#include "ui/widget_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

namespace quendal {

QString FromCp932(std::string_view cp932) { return QString::fromStdString(DecodeCp932(cp932)); }

std::optional<std::string> ToCp932(const QString& text, Cp932Failure* failure) {
    return EncodeCp932(text.toStdString(), failure);
}

QString ToWidgetLineBreaks(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

// Expects bare LF, as toPlainText() gives: each LF gains a CR, so a CR LF already in the text
// would become CR CR LF.
QString FromWidgetLineBreaks(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return out;
}

// The first matching class decides, and the window title is tried last. A null widget fails every
// cast and gives an empty string.
QString WidgetText(const QWidget* widget) {
    if (auto* multi = qobject_cast<const QPlainTextEdit*>(widget))
        return FromWidgetLineBreaks(multi->toPlainText());
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    if (widget && widget->isWindow()) return widget->windowTitle();
    return {};
}

std::optional<std::string> WidgetTextCp932(const QWidget* widget, Cp932Failure* failure) {
    return ToCp932(WidgetText(widget), failure);
}

// A null widget, or one that matches no branch, is left unchanged.
void SetWidgetText(QWidget* widget, const QString& text) {
    if (auto* multi = qobject_cast<QPlainTextEdit*>(widget))
        multi->setPlainText(ToWidgetLineBreaks(text));
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (widget && widget->isWindow())
        widget->setWindowTitle(text);
}

void SetWidgetTextCp932(QWidget* widget, std::string_view cp932) {
    SetWidgetText(widget, FromCp932(cp932));
}

QString CodePoints(const QString& text) {
    QStringList names;
    // toUcs4() joins surrogate pairs, so D842 DFB7 gives one name, U+20BB7, not two. Four is a
    // minimum width: "A" gives U+0041.
    for (char32_t c : text.toUcs4())
        names
            << QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
    return names.join(QLatin1Char(' '));
}

}  // namespace quendal
