// Text contrast in the windows as drawn under the desktop's theme (run by ctest on Xvfb with a
// light and a dark GTK theme): every enabled text at least 4.5:1 against what is behind it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <map>

#include "scripted_prompts.h"
#include "tests/support/temp_folder.h"
#include "ui/about_dialog.h"
#include "ui/form_window.h"
#include "ui/visible_indicators.h"
#include "valid_form.h"

namespace quendal {
namespace {

// Relative luminance from 0 for black to 1 for white. The channels are made linear before they are
// weighted, since sRGB values are not proportional to light.
double Luminance(QRgb rgb) {
    auto channel = [](int v) {
        const double c = v / 255.0;
        // Dark values take the straight part of the curve: 10 / 255 is about 0.0392 and still
        // falls there, while 11 takes the power.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

// The order of the colours does not matter, as the lighter goes on top. Equal colours give 1, and
// black on white gives 1.05 / 0.05 = 21.
double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How often each colour stands in the area.
std::map<QRgb, int> Counts(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    return counts;
}

QRgb MostCommon(const std::map<QRgb, int>& counts) {
    QRgb common = 0;
    int most = 0;
    for (const auto& [rgb, n] : counts)
        if (n > most) most = n, common = rgb;
    return common;
}

// The area's most common colour is its background; its text is the colour furthest from it.
double TextContrast(const QImage& image, const QRect& area) {
    const std::map<QRgb, int> counts = Counts(image, area);
    if (counts.empty()) return 0;
    const QRgb background = MostCommon(counts);
    double best = 1;
    for (const auto& [rgb, n] : counts) best = std::max(best, Contrast(rgb, background));
    return best;
}

// A control's area (in its own coordinates) in the window's pixels.
QRect InWindow(QWidget* window, QWidget* control, const QRect& local, qreal scale) {
    const QPoint origin = control->mapTo(window, QPoint(0, 0));
    const QRect inWindow(origin + local.topLeft(), local.size());
    auto px = [&](int v) { return static_cast<int>(std::lround(v * scale)); };
    return QRect(px(inWindow.x()), px(inWindow.y()), px(inWindow.width()), px(inWindow.height()));
}

// An unticked box's or radio button's indicator against the window behind the control: the
// strongest contrast any of its pixels reaches (its edge, which shows where to click).
double IndicatorContrast(const QImage& image, QWidget* window, QAbstractButton* box, qreal scale) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QStyle::SubElement part = qobject_cast<QCheckBox*>(box) ? QStyle::SE_CheckBoxIndicator
                                                                  : QStyle::SE_RadioButtonIndicator;
    const QRect indicator =
        InWindow(window, box, box->style()->subElementRect(part, &option, box), scale);
    const QRgb behind = MostCommon(Counts(image, InWindow(window, box, box->rect(), scale)));
    double best = 1;
    const QRect inside = indicator.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, Contrast(image.pixel(x, y), behind));
    return best;
}

// Where a control draws its text, in the window's pixels.
QRect TextArea(QWidget* window, QWidget* control, qreal scale) {
    QRect local = control->rect();
    if (auto* box = qobject_cast<QAbstractButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QStyle::SubElement part =
            qobject_cast<QCheckBox*>(control)      ? QStyle::SE_CheckBoxContents
            : qobject_cast<QRadioButton*>(control) ? QStyle::SE_RadioButtonContents
                                                   : QStyle::SE_PushButtonContents;
        local = box->style()->subElementRect(part, &option, box);
    }
    return InWindow(window, control, local, scale);
}

// Other widget types count as having no text, which keeps plain containers out of the measurement.
bool HasText(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) return !label->text().isEmpty();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return !button->text().isEmpty();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return !edit->text().isEmpty();
    if (auto* combo = qobject_cast<QComboBox*>(control)) return !combo->currentText().isEmpty();
    if (auto* text = qobject_cast<QPlainTextEdit*>(control)) return !text->toPlainText().isEmpty();
    return false;
}

template <typename Prepare>
void ExpectReadable(QWidget& window, Prepare prepare) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    prepare();
    QApplication::processEvents();
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal scale = image.devicePixelRatio();
    int measured = 0;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window) || !control->isEnabled() || !HasText(control)) continue;
        // A combo box's or edit's inner parts are measured through the control itself.
        if (qobject_cast<QComboBox*>(control->parentWidget())) continue;
        ++measured;
        const double ratio = TextContrast(image, TextArea(&window, control, scale));
        EXPECT_GE(ratio, 4.5) << window.metaObject()->className() << " "
                              << control->metaObject()->className() << " \""
                              << control->accessibleName().toStdString() << "\" "
                              << control->objectName().toStdString();
    }
    EXPECT_GT(measured, 0) << "nothing with text was found in " << window.metaObject()->className();
    // What is not ticked must still be seen: 3:1, as for any part of a control that says its
    // state.
    for (QAbstractButton* box : window.findChildren<QAbstractButton*>()) {
        if (!qobject_cast<QCheckBox*>(box) && !qobject_cast<QRadioButton*>(box)) continue;
        if (!box->isVisibleTo(&window) || !box->isEnabled() || box->isChecked()) continue;
        EXPECT_GE(IndicatorContrast(image, &window, box, scale), 3.0)
            << window.metaObject()->className() << " unticked " << box->metaObject()->className()
            << " \"" << box->text().toStdString() << "\"";
    }
    if (const char* folder = std::getenv("QUENDAL_CONTRAST_SHOTS"))
        image.save(QString::fromLocal8Bit(folder) + "/" + window.metaObject()->className() +
                   ".png");
}

class Contrast : public ::testing::Test {
  protected:
    void SetUp() override {
        // As the program starts.
        static const bool once = (UseVisibleIndicators(), true);
        (void)once;
        std::filesystem::copy_file(
            std::filesystem::path(QUENDAL_SOURCE_DIR) / "res" / "form_au.def",
            folder / "form_au.def");
        QDir::setCurrent(QString::fromStdString(folder.path()));
    }
    testing::TempFolder folder;
    testing::ScriptedPrompts prompts;
};

TEST_F(Contrast, TheFilledForm) {
    FormWindow dlg;
    ExpectReadable(dlg, [&] {
        dlg.newForm();
        testing::FillValidForm(dlg);
    });
}

TEST_F(Contrast, TheAboutBoxAndItsLinks) {
    AboutDialog about;
    ExpectReadable(about, [] {});
}

}  // namespace
}  // namespace quendal
