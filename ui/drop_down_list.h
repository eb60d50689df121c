// The templates' drop-down list.
#pragma once

#include <QComboBox>

namespace quendal {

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

}  // namespace quendal
