#include "ui/template_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "res/resource_ids.h"
#include "ui/dialog_item_factory.h"

namespace quendal {
namespace {

const DialogTemplate& Require(int id) {
    const DialogTemplate* dialog = FindDialogTemplate(id);
    if (!dialog) {
        std::fprintf(stderr, "quendal: no dialog template %d\n", id);
        std::abort();
    }
    return *dialog;
}

bool Has(const DialogItem& item, uint32_t flag) { return (item.style & flag) != 0; }

}  // namespace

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
        QWidget* widget =
            MakeDialogItem(spec, client_, mapDialogRect(QRect(spec.x, spec.y, spec.w, spec.h)));
        // Item 1 and item 2 end the dialog as the Enter and Esc keys would.
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            if (spec.id == kOkButton)
                connect(button, &QPushButton::clicked, this, &CTemplateDialog::accept);
            if (spec.id == kCancelButton)
                connect(button, &QPushButton::clicked, this, &CTemplateDialog::reject);
        }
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
        built_.emplace_back(&spec, widget);
        widget->installEventFilter(this);
    }
    // Frames are painted under the controls and never take their clicks.
    for (QWidget* widget : behind) widget->lower();
    NameFieldsByTheirLabels();

    widenCutLabels();
    setFixedSize(client_->size());
}

// A screen reader names a field by the label the template puts just before it, as it reads:
// "*名前" is 名前, "登録ﾌｫｰﾑ ：" is 登録ﾌｫｰﾑ. A dialog that knows better names its fields itself.
void CTemplateDialog::NameFieldsByTheirLabels() {
    for (size_t i = 1; i < built_.size(); ++i) {
        const auto& [spec, widget] = built_[i];
        const DialogItem* before = built_[i - 1].first;
        if ((spec->kind != ItemKind::Edit && spec->kind != ItemKind::DropDownList) ||
            before->kind != ItemKind::StaticText)
            continue;
        QString name = QString::fromUtf8(before->text).trimmed();
        while (name.startsWith(QLatin1Char('*'))) name.remove(0, 1);
        while (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':'))) name.chop(1);
        widget->setAccessibleName(name.trimmed());
        // Also as the label that names it: on Linux Qt gives a list's current entry as its
        // name and the label as the list's "labelled by".
        if (auto* label = qobject_cast<QLabel*>(built_[i - 1].second)) label->setBuddy(widget);
    }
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
        // The focus frame is drawn from the start, also after a click, not only once Tab has
        // been pressed.
        setAttribute(Qt::WA_KeyboardFocusChange);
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

bool CTemplateDialog::swallows(const QKeyEvent* event) const {
    const int key = event->key();
    if (key == Qt::Key_Escape) return keys_ != KeyFilter::None;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return keys_ == KeyFilter::SwallowEnterAndEscape;
    return false;
}

bool CTemplateDialog::eventFilter(QObject* watched, QEvent* event) {
    // A click takes the focus frame away again; it stays drawn.
    if (event->type() == QEvent::FocusIn && initialised_) setAttribute(Qt::WA_KeyboardFocusChange);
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
