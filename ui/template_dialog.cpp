#include "ui/template_dialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "res/resource_ids.h"
#include "ui/app_resources.h"
#include "ui/static_label.h"

namespace quendal {
namespace {

// Multiply and divide with rounding half away from zero.
int ScaleRounded(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

const DialogTemplate& Require(int id) {
    const DialogTemplate* dialog = FindDialogTemplate(id);
    if (!dialog) {
        std::fprintf(stderr, "quendal: no dialog template %d\n", id);
        std::abort();
    }
    return *dialog;
}

bool Has(const DialogItem& item, uint32_t flag) { return (item.style & flag) != 0; }

// Some styles open a drop-down list as a column over the whole screen, centred on the current
// entry; the templates want a list that drops below the box.
class DropBelowStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// What a window manager's frame may take, its title bar above all, until it says what it takes.
constexpr QSize kFrameAllowance(16, 48);

}  // namespace

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent) {
    auto* style = new DropBelowStyle;
    style->setParent(this);
    setStyle(style);
}

void DropDownList::showPopup() {
    // As many rows as the template's height holds, the rest behind the scroll bar.
    const int row = std::max(1, view()->sizeHintForRow(0));
    const int frame = 2 * view()->frameWidth() + 2;
    setMaxVisibleItems(std::max(1, (droppedHeight_ - frame) / row));
    QComboBox::showPopup();
}

// A window larger than its screen shows the client area in a scroll area that fits, below the
// menu bar, which stays in view.
void CTemplateDialog::fitToScreen() {
    QScreen* where = screen();
    if (!where || fitting_) return;
    fitting_ = true;
    const int top = menuBar_ ? menuBar_->height() : 0;
    // Once the window is shown, the window manager has said what its frame takes.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize();
    frameKnown_ = frame.width() > 0 || frame.height() > 0;
    const QSize extra = frameKnown_ ? frame : kFrameAllowance;
    const QRect available = where->availableGeometry();
    const QSize room = available.size() - extra - QSize(0, top);
    const QSize need = client_->size();

    QSize shown = need;
    if (need.width() > room.width() || need.height() > room.height()) {
        // A scroll bar along one side takes its room from the other.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        shown = need.boundedTo(room);
        if (need.height() > room.height())
            shown.setWidth(std::min(need.width() + bar, room.width()));
        if (need.width() > room.width())
            shown.setHeight(std::min(need.height() + bar, room.height()));
        shown = shown.expandedTo(QSize(1, 1));
        if (!scroll_) {
            scroll_ = new QScrollArea(this);
            scroll_->setObjectName(QStringLiteral("screenFit"));
            scroll_->setFrameShape(QFrame::NoFrame);
            // The items keep their tab order; the area itself is no stop on it.
            scroll_->setFocusPolicy(Qt::NoFocus);
            scroll_->setWidgetResizable(false);
            scroll_->setWidget(client_);
            scroll_->show();
        }
    }
    if (scroll_ && shown == need) {
        // The frame proved smaller than allowed for: the form shows whole, as laid out.
        QWidget* focused = focusWidget();
        client_ = scroll_->takeWidget();
        client_->setParent(this);
        client_->move(0, top);
        client_->show();
        delete scroll_;
        scroll_ = nullptr;
        if (focused && client_->isAncestorOf(focused)) focused->setFocus(Qt::OtherFocusReason);
    }
    if (scroll_) scroll_->setGeometry(0, top, shown.width(), shown.height());
    if (menuBar_) menuBar_->setGeometry(0, 0, shown.width(), top);
    setFixedSize(shown.width(), shown.height() + top);

    // Qt centres a dialog as it is shown, reckoning with a frame it does not know yet, and puts
    // one as tall as the screen with its title bar above the top. Placed here instead, before
    // it exists, the window's frame goes where it is put.
    if (!isVisible() && !testAttribute(Qt::WA_Moved) &&
        height() + 2 * kFrameAllowance.height() > available.height()) {
        const QSize outer = size() + kFrameAllowance;
        move(available.x() + std::max(0, (available.width() - outer.width()) / 2),
             available.y() + std::max(0, (available.height() - outer.height()) / 2));
    }
    // A window the manager placed partly off the screen comes back onto it, once.
    if (frameKnown_) {
        const QRect outer = frameGeometry();
        const int x = std::clamp(outer.x(), available.left(),
                                 std::max(available.left(), available.right() + 1 - outer.width()));
        const int y =
            std::clamp(outer.y(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - outer.height()));
        if (x != outer.x() || y != outer.y()) move(x, y);
    }
    fitting_ = false;
}

QStringList DialogFontFamilies() {
    return {QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
            QStringLiteral("Noto Sans CJK JP")};
}

QFont DialogFont(int pointSize) {
    QFont font;
    font.setFamilies(DialogFontFamilies());
    font.setPointSize(pointSize);
    return font;
}

DialogBaseUnits BaseUnitsFor(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(alphabet / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base) {
    const int left = ScaleRounded(units.x(), base.x, 4);
    const int right = ScaleRounded(units.x() + units.width(), base.x, 4);
    const int top = ScaleRounded(units.y(), base.y, 8);
    const int bottom = ScaleRounded(units.y() + units.height(), base.y, 8);
    return QRect(left, top, right - left, bottom - top);
}

CTemplateDialog::CTemplateDialog(int templateId, KeyFilter keys, QWidget* parent)
    : CTemplateDialog(Require(templateId), keys, parent) {}

CTemplateDialog::CTemplateDialog(const DialogTemplate& dialog, KeyFilter keys, QWidget* parent)
    : QDialog(parent), dialog_(dialog), keys_(keys) {
    build();
}

void CTemplateDialog::build() {
    Qt::WindowFlags flags = (dialog_.style & DialogStyle::kAppWindow) ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint;
    if (dialog_.style & DialogStyle::kCaption) flags |= Qt::WindowTitleHint;
    if (dialog_.style & DialogStyle::kSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialog_.style & DialogStyle::kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    if (dialog_.style & DialogStyle::kMaximizeBox) flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    setWindowTitle(QString::fromUtf8(dialog_.caption));

    setFont(DialogFont(dialog_.pointSize));
    base_ = BaseUnitsFor(font());

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("clientArea"));
    const QRect clientRect = mapDialogRect(QRect(0, 0, dialog_.width, dialog_.height));
    client_->setGeometry(0, 0, clientRect.width(), clientRect.height());

    // Radios between two group starts form one exclusive set.
    std::map<int, QButtonGroup*> radioGroups;
    int groupIndex = 0;
    QList<QWidget*> behind;
    for (const DialogItem& spec : dialog_.items) {
        if (Has(spec, ItemStyle::kGroup)) ++groupIndex;
        QWidget* widget = makeItem(spec);
        if (spec.kind == ItemKind::RadioButton) {
            QButtonGroup*& group = radioGroups[groupIndex];
            if (!group) {
                group = new QButtonGroup(this);
                group->setExclusive(true);
            }
            group->addButton(static_cast<QAbstractButton*>(widget));
        }
        if (spec.kind == ItemKind::GroupBox || spec.kind == ItemKind::Frame) behind.append(widget);
        if (Has(spec, ItemStyle::kHidden)) widget->hide();
        if (Has(spec, ItemStyle::kDisabled)) widget->setEnabled(false);
        if (spec.id != kUnaddressedId && spec.id != -1) items_.insert(spec.id, widget);
        idOf_.insert(widget, spec.id);
        built_.emplace_back(&spec, widget);
        widget->installEventFilter(this);
    }
    // Frames are painted under the controls and never take their clicks.
    for (QWidget* widget : behind) widget->lower();

    widenCutLabels();
    setFixedSize(client_->size());
}

// The templates were laid out for one font; a replacement with wider glyphs would cut the end
// of a label. Such a label grows to its text where that covers no other control, and the
// dialog grows with it when the label stands at its right edge.
void CTemplateDialog::widenCutLabels() {
    const QFontMetrics metrics(font());
    const int before = client_->width();
    for (const auto& [spec, widget] : built_) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (spec->kind != ItemKind::StaticText || !label || label->wordWrap()) continue;
        int needed = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            needed = std::max(needed, metrics.horizontalAdvance(line));
        needed += 2 * label->margin() + 1;
        if (needed <= widget->width()) continue;
        const QRect wider(widget->x(), widget->y(), needed, widget->height());
        bool covers = false;
        for (const auto& [otherSpec, other] : built_) {
            if (other == widget || other->isHidden() || otherSpec->kind == ItemKind::GroupBox ||
                otherSpec->kind == ItemKind::Frame)
                continue;
            if (wider.intersects(other->geometry())) {
                covers = true;
                break;
            }
        }
        if (covers) continue;
        // The space the template left between the label and the window's edge stays.
        const int margin = std::max(1, client_->width() - (widget->x() + widget->width()));
        widget->setGeometry(wider);
        if (wider.right() + 1 + margin > client_->width())
            client_->resize(wider.right() + 1 + margin, client_->height());
    }
    // A rule that ran to the right edge (the one under the menu) still does.
    const int grown = client_->width() - before;
    if (grown <= 0) return;
    for (const auto& [spec, widget] : built_) {
        if (spec->kind == ItemKind::Frame && widget->x() + widget->width() >= before)
            widget->resize(widget->width() + grown, widget->height());
    }
}

QWidget* CTemplateDialog::makeItem(const DialogItem& spec) {
    const QString text = QString::fromUtf8(spec.text);
    const QRect rect = mapDialogRect(QRect(spec.x, spec.y, spec.w, spec.h));
    const bool tabStop = Has(spec, ItemStyle::kTabStop);
    const int id = spec.id;
    QWidget* widget = nullptr;

    switch (spec.kind) {
        case ItemKind::PushButton:
        case ItemKind::DefaultPushButton: {
            auto* button = new QPushButton(text, client_);
            button->setDefault(spec.kind == ItemKind::DefaultPushButton);
            connect(button, &QPushButton::clicked, this, [this, id] {
                emit notified(id, ItemNotification::Clicked);
                if (id == kOkButton) accept();
                if (id == kCancelButton) reject();
            });
            widget = button;
            break;
        }
        case ItemKind::RadioButton:
        case ItemKind::CheckBox: {
            QAbstractButton* button =
                spec.kind == ItemKind::RadioButton
                    ? static_cast<QAbstractButton*>(new QRadioButton(text, client_))
                    : new QCheckBox(text, client_);
            connect(button, &QAbstractButton::clicked, this,
                    [this, id] { emit notified(id, ItemNotification::Clicked); });
            widget = button;
            break;
        }
        case ItemKind::GroupBox: {
            auto* box = new QGroupBox(text, client_);
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            widget = box;
            break;
        }
        case ItemKind::Edit: {
            if (Has(spec, ItemStyle::kMultiLine)) {
                auto* edit = new QPlainTextEdit(client_);
                edit->setPlainText(text);
                edit->setReadOnly(Has(spec, ItemStyle::kReadOnly));
                edit->setTabChangesFocus(true);
                edit->setLineWrapMode(Has(spec, ItemStyle::kAutoHScroll)
                                          ? QPlainTextEdit::NoWrap
                                          : QPlainTextEdit::WidgetWidth);
                edit->setHorizontalScrollBarPolicy(Has(spec, ItemStyle::kHScroll)
                                                       ? Qt::ScrollBarAlwaysOn
                                                       : Qt::ScrollBarAlwaysOff);
                edit->setVerticalScrollBarPolicy(Has(spec, ItemStyle::kVScroll)
                                                     ? Qt::ScrollBarAlwaysOn
                                                     : Qt::ScrollBarAlwaysOff);
                if (!Has(spec, ItemStyle::kBorder)) edit->setFrameShape(QFrame::NoFrame);
                widget = edit;
            } else {
                auto* edit = new QLineEdit(text, client_);
                edit->setReadOnly(Has(spec, ItemStyle::kReadOnly));
                edit->setFrame(Has(spec, ItemStyle::kBorder));
                if (Has(spec, ItemStyle::kPassword)) edit->setEchoMode(QLineEdit::Password);
                if (Has(spec, ItemStyle::kNumber)) {
                    edit->setValidator(new QRegularExpressionValidator(
                        QRegularExpression(QStringLiteral("[0-9]*")), edit));
                }
                widget = edit;
            }
            // A read-only edit still takes the focus by click, as a text to select from.
            widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            break;
        }
        case ItemKind::StaticText: {
            auto* label = new CStaticLabel(text, client_);
            label->setTextFormat(Qt::PlainText);
            Qt::Alignment align = Qt::AlignLeft;
            align |= Has(spec, ItemStyle::kCenterImage) ? Qt::AlignVCenter : Qt::AlignTop;
            label->setAlignment(align);
            // One line of height gets no wrapping: a wider glyph set than the template's font
            // then cuts the end of the line instead of hiding all but its first words.
            label->setWordWrap(!Has(spec, ItemStyle::kNoWrap) &&
                               rect.height() >= 2 * QFontMetrics(font()).height());
            if (Has(spec, ItemStyle::kNotify)) {
                connect(label, &CStaticLabel::clicked, this,
                        [this, id] { emit notified(id, ItemNotification::Clicked); });
                connect(label, &CStaticLabel::doubleClicked, this,
                        [this, id] { emit notified(id, ItemNotification::DoubleClicked); });
            } else {
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            widget = label;
            break;
        }
        case ItemKind::StaticIcon: {
            auto* label = new QLabel(client_);
            const QPixmap pixmap = AppIcon().pixmap(32, 32);
            label->setPixmap(pixmap);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            // An icon static takes the icon's size, whatever the template's rectangle says.
            label->setGeometry(rect.x(), rect.y(), 32, 32);
            widget = label;
            break;
        }
        case ItemKind::Frame: {
            auto* frame = new QFrame(client_);
            if (spec.h == 1)
                frame->setFrameShape(QFrame::HLine);
            else if (spec.w == 1)
                frame->setFrameShape(QFrame::VLine);
            else
                frame->setFrameShape(QFrame::Box);
            frame->setFrameShadow(Has(spec, ItemStyle::kSunken) ? QFrame::Sunken : QFrame::Plain);
            frame->setAttribute(Qt::WA_TransparentForMouseEvents);
            widget = frame;
            break;
        }
        case ItemKind::DropDownList: {
            auto* combo = new DropDownList(client_);
            combo->setEditable(false);
            const int closed = combo->sizeHint().height();
            combo->setDroppedHeight(rect.height() - closed);
            combo->setGeometry(rect.x(), rect.y(), rect.width(), closed);
            widget = combo;
            break;
        }
    }

    if (spec.kind != ItemKind::StaticIcon && spec.kind != ItemKind::DropDownList)
        widget->setGeometry(rect);

    switch (spec.kind) {
        case ItemKind::StaticText:
        case ItemKind::StaticIcon:
        case ItemKind::Frame:
        case ItemKind::GroupBox:
            widget->setFocusPolicy(Qt::NoFocus);
            break;
        case ItemKind::Edit:
            break;  // set above
        default:
            widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            break;
    }
    return widget;
}

void CTemplateDialog::setMenuBar(QMenuBar* bar) {
    menuBar_ = bar;
    bar->setParent(this);
    const int height = bar->sizeHint().height();
    QWidget* body = scroll_ ? static_cast<QWidget*>(scroll_) : client_;
    bar->setGeometry(0, 0, body->width(), height);
    body->move(0, height);
    setFixedSize(body->width(), body->height() + height);
    bar->show();
}

void CTemplateDialog::setVisible(bool visible) {
    if (visible && !initialised_) {
        initialised_ = true;
        fitToScreen();
        OnInitDialog();
        if (!focusWidget()) {
            for (const auto& [spec, widget] : built_) {
                if ((spec->style & ItemStyle::kTabStop) && widget->isEnabled() &&
                    !widget->isHidden()) {
                    widget->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
        }
    }
    QDialog::setVisible(visible);
    // Asked too early, the window system answers "no frame" and that answer sticks until the
    // window is configured again.
    if (visible && !frameKnown_) QTimer::singleShot(100, this, [this] { awaitFrame(20); });
}

// A window manager frames a new window a moment after it is shown; no event tells when Qt has
// heard what the frame takes.
void CTemplateDialog::awaitFrame(int triesLeft) {
    if (!isVisible() || frameKnown_) return;
    if (frameGeometry().size() != size()) {
        fitToScreen();
        return;
    }
    if (triesLeft > 0)
        QTimer::singleShot(100, this, [this, triesLeft] { awaitFrame(triesLeft - 1); });
}

bool CTemplateDialog::swallows(const QKeyEvent* event) const {
    const int key = event->key();
    if (key == Qt::Key_Escape) return keys_ != KeyFilter::None;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return keys_ == KeyFilter::SwallowEnterAndEscape;
    return false;
}

bool CTemplateDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && swallows(static_cast<QKeyEvent*>(event))) return true;
    // A control that takes the focus, by Tab, a click or the code, scrolls into view.
    if (event->type() == QEvent::FocusIn && scroll_ && watched->isWidgetType()) {
        // The whole control, not only its text cursor as QScrollArea::ensureWidgetVisible would;
        // one larger than the view shows its top left corner.
        const auto* control = static_cast<QWidget*>(watched);
        const QRect place(control->mapTo(client_, QPoint(0, 0)), control->size());
        const int margin = base_.y / 2;
        scroll_->ensureVisible(place.right(), place.bottom(), margin, margin);
        scroll_->ensureVisible(place.left(), place.top(), margin, margin);
    }
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A popup (a drop-down list's own list, a context menu) does not take the focus away.
        if (reason != Qt::PopupFocusReason &&
            (qobject_cast<QLineEdit*>(watched) || qobject_cast<QPlainTextEdit*>(watched) ||
             qobject_cast<QComboBox*>(watched))) {
            emit notified(idOf_.value(watched, kUnaddressedId), ItemNotification::KillFocus);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CTemplateDialog::keyPressEvent(QKeyEvent* event) {
    if (swallows(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quendal
