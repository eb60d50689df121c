// Windows built from the dialog templates in res/: widgets placed in dialog units, addressed by
// the ids the templates give them.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QHash>
#include <QRect>
#include <QStringList>
#include <utility>
#include <vector>

#include "res/dialog_template.h"

class QMenuBar;
class QScrollArea;

namespace quendal {

// Which keys never reach the window's controls or its default Enter/Esc handling.
enum class KeyFilter {
    None,
    SwallowEscape,          // the main window
    SwallowEnterAndEscape,  // the other dialogs
};

// What an item reports; the dialog's `notified` signal carries it with the item's id.
enum class ItemNotification {
    Clicked,        // buttons, checkboxes, radios, statics with ItemStyle::kNotify
    DoubleClicked,  // statics with ItemStyle::kNotify
    KillFocus,      // edits and drop-down lists losing the keyboard focus
};

// Pixels per 4 horizontal and per 8 vertical dialog units.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
    bool operator==(const DialogBaseUnits&) const = default;
};

// "MS PGothic", then the families that hold the same glyphs on a machine without it.
QStringList DialogFontFamilies();
QFont DialogFont(int pointSize);

// The classic measure: half the rounded average width of A..Za..z, and the line height.
DialogBaseUnits BaseUnitsFor(const QFont& font);

// Each edge is mapped on its own, with rounding, so neighbouring items meet as in the template.
QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base);

// A drop-down list that opens below its box, as tall as the template says, with a scroll bar
// for the rest.
class DropDownList : public QComboBox {
    Q_OBJECT

  public:
    explicit DropDownList(QWidget* parent = nullptr);
    // The height of the opened list, in pixels.
    void setDroppedHeight(int pixels) { droppedHeight_ = pixels; }
    int droppedHeight() const { return droppedHeight_; }
    void showPopup() override;

  private:
    int droppedHeight_ = 0;
};

class CTemplateDialog : public QDialog {
    Q_OBJECT

  public:
    // Aborts when no template has this id: the templates are compiled in.
    CTemplateDialog(int templateId, KeyFilter keys, QWidget* parent = nullptr);
    CTemplateDialog(const DialogTemplate& dialog, KeyFilter keys, QWidget* parent = nullptr);

    // The item with this id; nullptr for none and for the shared id 65535.
    QWidget* item(int id) const { return items_.value(id, nullptr); }
    template <class T>
    T* itemAs(int id) const {
        return qobject_cast<T*>(item(id));
    }

    const DialogTemplate& dialogTemplate() const { return dialog_; }
    DialogBaseUnits baseUnits() const { return base_; }
    QRect mapDialogRect(const QRect& units) const { return DialogUnitsToPixels(units, base_); }

    // The parent of every item; sized to the template's client area.
    QWidget* clientArea() const { return client_; }
    // Where the client area scrolls when the screen cannot show it whole; nullptr while it can.
    QScrollArea* screenFit() const { return scroll_; }

    // Puts a menu bar above the client area and grows the window by its height.
    void setMenuBar(QMenuBar* bar);

    // Runs OnInitDialog once, before the window first becomes visible.
    void setVisible(bool visible) override;

    // Closing by the close box or a Cancel button comes here, as a Cancel command would.
    void reject() override { OnCancel(); }
    void accept() override { OnOK(); }

  signals:
    void notified(int id, quendal::ItemNotification code);

  protected:
    // Called before the first show. The focus then goes to the first tab stop unless the
    // override has put it somewhere.
    virtual void OnInitDialog() {}
    // Item 1 and item 2 (when they are push buttons) and Enter/Esc, if not filtered, end here.
    virtual void OnOK() { QDialog::accept(); }
    virtual void OnCancel() { QDialog::reject(); }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void build();
    void fitToScreen();
    void awaitFrame(int triesLeft);
    QWidget* makeItem(const DialogItem& spec);
    void widenCutLabels();
    bool swallows(const QKeyEvent* event) const;

    const DialogTemplate& dialog_;
    KeyFilter keys_;
    DialogBaseUnits base_;
    QWidget* client_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    bool fitting_ = false;
    bool frameKnown_ = false;
    QHash<int, QWidget*> items_;
    QHash<QObject*, int> idOf_;
    std::vector<std::pair<const DialogItem*, QWidget*>> built_;  // template order
    bool initialised_ = false;
};

}  // namespace quendal
