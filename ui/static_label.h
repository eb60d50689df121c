// A static text that reports clicks, as a static with the notify style does.
#pragma once

#include <QLabel>

namespace quendal {

class CStaticLabel : public QLabel {
    Q_OBJECT

  public:
    explicit CStaticLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {}

  signals:
    void clicked();
    void doubleClicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    bool pressed_ = false;
};

}  // namespace quendal
