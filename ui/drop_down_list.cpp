#include "ui/drop_down_list.h"

#include <QAbstractItemView>
#include <QProxyStyle>
#include <algorithm>

namespace quendal {
namespace {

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

}  // namespace quendal
