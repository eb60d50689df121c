// Every control of every window has a name a screen reader can say, checked here through Qt's
// own accessibility interfaces; tests/ui/a11y walks the same windows over AT-SPI under Xvfb.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "scripted_prompts.h"
#include "tests/ui/every_window.h"

namespace quendal {
namespace {

bool IsControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::EditableText:
        case QAccessible::ComboBox:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::PageTab:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
            return true;
        default:
            return false;
    }
}

// The shown controls under `node` without a name, as "window: role".
void CollectUnnamed(QAccessibleInterface* node, const QString& window, QStringList& unnamed,
                    int& controls) {
    if (!node || node->state().invisible) return;
    if (IsControl(node->role())) {
        ++controls;
        if (node->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1: role %2").arg(window).arg(node->role());
    }
    for (int i = 0; i < node->childCount(); ++i)
        CollectUnnamed(node->child(i), window, unnamed, controls);
}

QString NameOf(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

TEST(AccessibleNames, EveryControlOfEveryWindowHasOne) {
    testing::ScriptedPrompts prompts;
    testing::EveryWindow all(QUENDAL_SOURCE_DIR "/res/form_au.def");
    QStringList unnamed;
    int controls = 0;
    for (QWidget* window : all.windows()) {
        ASSERT_NE(window, nullptr);
        CollectUnnamed(QAccessible::queryAccessibleInterface(window), window->windowTitle(),
                       unnamed, controls);
    }
    all.ShowProgressThen([&](QWidget* progress) {
        ASSERT_NE(progress, nullptr);
        CollectUnnamed(QAccessible::queryAccessibleInterface(progress), progress->windowTitle(),
                       unnamed, controls);
    });
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(controls, 45);  // the walk reached the windows' controls
}

// A field by its label, each 非公開 box with its item, buttons by their text.
TEST(AccessibleNames, FieldsByTheirLabelsAndBoxesWithTheirItems) {
    testing::ScriptedPrompts prompts;
    testing::EveryWindow all(QUENDAL_SOURCE_DIR "/res/form_au.def");
    auto* form = static_cast<FormWindow*>(all.windows()[0]);
    auto* settings = static_cast<MailSettingsDialog*>(all.windows()[5]);
    auto* password = static_cast<PasswordDialog*>(all.windows()[6]);
    const struct {
        QWidget* control;
        const char* name;
    } cases[] = {
        {form->fieldWidget(Field::Name), "名前"},
        {form->fieldWidget(Field::NameHidden), "名前 非公開"},
        {form->fieldWidget(Field::NameReadingHidden), "名前(よみ) 非公開"},
        {form->fieldWidget(Field::Mail2Hidden), "メールアドレス(2つ目) 非公開"},
        {form->fieldWidget(Field::Url2Hidden), "ホームページアドレス(2つ目) 非公開"},
        {form->fieldWidget(Field::Comment), "作者からの一言"},
        {form->newKindButton(), "新規"},
        {settings->serverEdit(), "ﾒｰﾙｻｰﾊﾞｰ"},
        {settings->caFileEdit(), "CA証明書"},
        {settings->caBrowseButton(), "参照..."},
        {password->passwordEdit(), "ﾊﾟｽﾜｰﾄﾞ"},
        {password->okButton(), "OK"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.control, nullptr) << c.name;
        EXPECT_EQ(NameOf(c.control), QString::fromUtf8(c.name)) << c.name;
    }
    // A list: on Linux Qt says its current entry as the name, and its label as "labelled by".
    const struct {
        QWidget* list;
        const char* name;
        const char* label;
    } lists[] = {
        {form->fieldWidget(Field::Prefecture), "都道府県", "*都道府県"},
        {settings->securityList(), "接続の保護", "接続の保護"},
    };
    for (const auto& l : lists) {
        EXPECT_EQ(l.list->accessibleName(), QString::fromUtf8(l.name));
        QStringList labels;
        for (const auto& [other, relation] :
             QAccessible::queryAccessibleInterface(l.list)->relations(QAccessible::Label))
            labels << other->text(QAccessible::Name);
        EXPECT_EQ(labels, QStringList{QString::fromUtf8(l.label)}) << l.name;
    }
}

}  // namespace
}  // namespace quendal
