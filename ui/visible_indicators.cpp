#include "ui/visible_indicators.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

#include "ui/readable_colour.h"

namespace quendal {
namespace {

class VisibleIndicatorStyle : public QProxyStyle {
  public:
    explicit VisibleIndicatorStyle(const QString& base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        const bool box = element == PE_IndicatorCheckBox;
        if (!box && element != PE_IndicatorRadioButton) return;
        const QPalette& palette = option->palette;
        // A little over 3:1, so that the edge's smoothed pixels reach it too.
        const QColor edge =
            ReadableOn(palette.color(QPalette::Mid), palette.color(QPalette::Window),
                       palette.color(QPalette::WindowText), 3.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(edge, 1.2));
        painter->setBrush(Qt::NoBrush);
        const QRectF area = QRectF(option->rect).adjusted(0.6, 0.6, -0.6, -0.6);
        if (box) {
            painter->drawRoundedRect(area, 1.5, 1.5);
        } else {
            painter->drawEllipse(area);
        }
        painter->restore();
    }
};

}  // namespace

void UseVisibleIndicators() {
    QApplication::setStyle(new VisibleIndicatorStyle(QApplication::style()->name()));
}

}  // namespace quendal
