/*
 * Turns one template item into a live Qt widget in three steps: create it by kind, place it, and
 * set its focus policy. Edits, static texts and frames, whose look depends on style flags, are
 * built by helpers of their own; the placing and the focus are left to MakeDialogItem(). Nothing
 * is kept between calls, and each widget is a child of `client`, which therefore deletes it.
 */
#include "ui/dialog_item_factory.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "ui/app_resources.h"
#include "ui/drop_down_list.h"
#include "ui/static_label.h"

namespace quendal {
namespace {

bool Has(const DialogItem& item, uint32_t flag) { return (item.style & flag) != 0; }

QWidget* MakeMultiLineEdit(const DialogItem& spec, QWidget* client) {
    auto* edit = new QPlainTextEdit(client);
    edit->setPlainText(QString::fromUtf8(spec.text));
    edit->setReadOnly(Has(spec, ItemStyle::kReadOnly));
    // Tab moves on to the next item instead of being typed into the text.
    edit->setTabChangesFocus(true);
    edit->setLineWrapMode(Has(spec, ItemStyle::kAutoHScroll) ? QPlainTextEdit::NoWrap
                                                             : QPlainTextEdit::WidgetWidth);
    // Both scroll bars are fixed on or off by the template, so the text area does not change size
    // as text is added. A dialog may loosen this afterwards, as CConfirmDlg does for its vertical
    // bar.
    edit->setHorizontalScrollBarPolicy(Has(spec, ItemStyle::kHScroll) ? Qt::ScrollBarAlwaysOn
                                                                      : Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Has(spec, ItemStyle::kVScroll) ? Qt::ScrollBarAlwaysOn
                                                                    : Qt::ScrollBarAlwaysOff);
    if (!Has(spec, ItemStyle::kBorder)) edit->setFrameShape(QFrame::NoFrame);
    return edit;
}

QWidget* MakeLineEdit(const DialogItem& spec, QWidget* client) {
    auto* edit = new QLineEdit(QString::fromUtf8(spec.text), client);
    edit->setReadOnly(Has(spec, ItemStyle::kReadOnly));
    edit->setFrame(Has(spec, ItemStyle::kBorder));
    if (Has(spec, ItemStyle::kPassword)) edit->setEchoMode(QLineEdit::Password);
    // Restricts what is typed or pasted to the digits 0 to 9. Empty text passes too, and setText()
    // is not checked, so code that reads the field must still handle an empty one. The edit owns
    // the validator.
    if (Has(spec, ItemStyle::kNumber)) {
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    return edit;
}

// `rect` serves only to decide on wrapping here; the caller places the label. With a font height
// of 13 pixels, a rectangle 26 high may wrap and one 25 high may not.
QWidget* MakeStaticText(const DialogItem& spec, QWidget* client, const QRect& rect) {
    // Only a static that reports clicks takes the mouse.
    const bool notify = Has(spec, ItemStyle::kNotify);
    const QString text = QString::fromUtf8(spec.text);
    QLabel* label = notify ? new CStaticLabel(text, client) : new QLabel(text, client);
    // Without this, QLabel would guess the format and could take text with angle brackets for
    // markup.
    label->setTextFormat(Qt::PlainText);
    Qt::Alignment align = Qt::AlignLeft;
    align |= Has(spec, ItemStyle::kCenterImage) ? Qt::AlignVCenter : Qt::AlignTop;
    label->setAlignment(align);
    // One line of height gets no wrapping: a wider glyph set than the template's font then cuts
    // the end of the line instead of hiding all but its first words.
    label->setWordWrap(!Has(spec, ItemStyle::kNoWrap) &&
                       rect.height() >= 2 * QFontMetrics(client->font()).height());
    if (!notify) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QWidget* MakeFrame(const DialogItem& spec, QWidget* client) {
    auto* frame = new QFrame(client);
    // These sizes are dialog units, not pixels, so an item one unit thick is a line even where it
    // scales to two pixels. The height is tested first: a 1×1 item becomes a horizontal line.
    if (spec.h == 1)
        frame->setFrameShape(QFrame::HLine);
    else if (spec.w == 1)
        frame->setFrameShape(QFrame::VLine);
    else
        frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(Has(spec, ItemStyle::kSunken) ? QFrame::Sunken : QFrame::Plain);
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    return frame;
}

}  // namespace

QWidget* MakeDialogItem(const DialogItem& spec, QWidget* client, const QRect& rect) {
    const QString text = QString::fromUtf8(spec.text);
    const bool tabStop = Has(spec, ItemStyle::kTabStop);
    // A new ItemKind needs a case in the switch below, since the placing and focus code uses the
    // widget without a null test.
    QWidget* widget = nullptr;

    switch (spec.kind) {
        case ItemKind::PushButton:
        case ItemKind::DefaultPushButton: {
            auto* button = new QPushButton(text, client);
            button->setDefault(spec.kind == ItemKind::DefaultPushButton);
            widget = button;
            break;
        }
        case ItemKind::RadioButton:
            widget = new QRadioButton(text, client);
            break;
        case ItemKind::CheckBox:
            widget = new QCheckBox(text, client);
            break;
        case ItemKind::GroupBox:
            widget = new QGroupBox(text, client);
            // The items a group box surrounds are its siblings, not its children, so a box lying
            // over them has to let their clicks through.
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
            break;
        case ItemKind::Edit:
            widget = Has(spec, ItemStyle::kMultiLine) ? MakeMultiLineEdit(spec, client)
                                                      : MakeLineEdit(spec, client);
            break;
        case ItemKind::StaticText:
            widget = MakeStaticText(spec, client, rect);
            break;
        case ItemKind::StaticIcon: {
            auto* label = new QLabel(client);
            label->setPixmap(AppIcon().pixmap(32, 32));
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            widget = label;
            break;
        }
        case ItemKind::Frame:
            widget = MakeFrame(spec, client);
            break;
        case ItemKind::DropDownList: {
            auto* combo = new DropDownList(client);
            combo->setEditable(false);
            widget = combo;
            break;
        }
    }

    if (spec.kind == ItemKind::StaticIcon) {
        // An icon static takes the icon's size, whatever the template's rectangle says.
        widget->setGeometry(rect.x(), rect.y(), 32, 32);
    } else if (auto* combo = qobject_cast<DropDownList*>(widget)) {
        // The template's height is the box and its opened list together.
        const int closed = combo->sizeHint().height();
        // With a template height of 100 and a closed box of 22, 78 pixels are left for the list. A
        // template no taller than the box leaves zero or less, and DropDownList::showPopup() still
        // shows one row.
        combo->setDroppedHeight(rect.height() - closed);
        combo->setGeometry(rect.x(), rect.y(), rect.width(), closed);
    } else {
        widget->setGeometry(rect);
    }

    // The tab stop counts only for the kinds under default: StrongFocus takes Tab and click,
    // ClickFocus the click alone. The kinds listed first refuse focus whatever their style says,
    // even a static text that reports clicks.
    switch (spec.kind) {
        case ItemKind::StaticText:
        case ItemKind::StaticIcon:
        case ItemKind::Frame:
        case ItemKind::GroupBox:
            widget->setFocusPolicy(Qt::NoFocus);
            break;
        default:
            // A read-only edit still takes the focus by click, as a text to select from.
            widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            break;
    }
    return widget;
}

}  // namespace quendal
