// Windows built from the dialog templates in res/: widgets placed in dialog units, addressed by
// the ids the templates give them.
#pragma once

#include <QDialog>
#include <QHash>
#include <QRect>
#include <utility>
#include <vector>

#include "res/dialog_template.h"
#include "ui/dialog_units.h"
#include "ui/drop_down_list.h"

class QMenuBar;
class QScrollArea;

namespace quendal {

// Which keys never reach the window's controls or its default Enter/Esc handling.
enum class KeyFilter {
    None,
    SwallowEscape,          // the main window
    SwallowEnterAndEscape,  // the other dialogs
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
    // In screen_fit.cpp.
    void fitToScreen();
    void awaitFrame(int triesLeft);
    void widenCutLabels();
    void NameFieldsByTheirLabels();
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
    std::vector<std::pair<const DialogItem*, QWidget*>> built_;  // template order
    bool initialised_ = false;
};

}  // namespace quendal
