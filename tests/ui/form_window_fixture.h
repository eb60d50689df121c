// What the form window tests share: the window with its confirmation watched, a fixture that
// starts it in a folder of its own, the fields' widgets, typing.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "confirmation_watch.h"
#include "form/form_fields.h"
#include "form/form_file.h"
#include "menu_action.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "scripted_prompts.h"
#include "tests/support/home_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/field_print.h"
#include "tests/ui/valid_form.h"
#include "ui/about_dialog.h"
#include "ui/confirm_dialog.h"
#include "ui/form_window.h"
#include "ui/help_dialog.h"
#include "ui/widget_text.h"

namespace quendal::form_window_test {

namespace fs = std::filesystem;
using testing::FileCall;
using testing::MenuAction;
using testing::MessageCall;
using testing::ScriptedPrompts;

// The 24 fields of single widgets.
inline constexpr Field kFieldsShown[] = {Field::AuthorNumber,
                                         Field::Name,
                                         Field::NameHidden,
                                         Field::NameReading,
                                         Field::NameReadingHidden,
                                         Field::Handle1,
                                         Field::Handle1Hidden,
                                         Field::Handle2,
                                         Field::Handle2Hidden,
                                         Field::Mail1,
                                         Field::Mail1Hidden,
                                         Field::Mail2,
                                         Field::Mail2Hidden,
                                         Field::Url1,
                                         Field::Url1Hidden,
                                         Field::Url2,
                                         Field::Url2Hidden,
                                         Field::Comment,
                                         Field::PostalCode,
                                         Field::Prefecture,
                                         Field::City,
                                         Field::Street,
                                         Field::Building,
                                         Field::Phone};
inline constexpr Field kEditFields[] = {
    Field::AuthorNumber, Field::Name,  Field::NameReading, Field::Handle1,  Field::Handle2,
    Field::Mail1,        Field::Mail2, Field::Url1,        Field::Url2,     Field::Comment,
    Field::PostalCode,   Field::City,  Field::Street,      Field::Building, Field::Phone};
inline constexpr Field kCheckFields[] = {
    Field::NameHidden,  Field::NameReadingHidden, Field::Handle1Hidden, Field::Handle2Hidden,
    Field::Mail1Hidden, Field::Mail2Hidden,       Field::Url1Hidden,    Field::Url2Hidden};

inline std::string Sjis(const char* utf8) { return Cp932FromUtf8(utf8); }
inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The window's widgets by the fields they show.
inline QLineEdit* Line(const FormWindow& dlg, Field field) {
    return qobject_cast<QLineEdit*>(dlg.fieldWidget(field));
}
inline QCheckBox* Check(const FormWindow& dlg, Field field) {
    return qobject_cast<QCheckBox*>(dlg.fieldWidget(field));
}
inline QPlainTextEdit* Comment(const FormWindow& dlg) {
    return qobject_cast<QPlainTextEdit*>(dlg.fieldWidget(Field::Comment));
}
inline QComboBox* Prefectures(const FormWindow& dlg) {
    return qobject_cast<QComboBox*>(dlg.fieldWidget(Field::Prefecture));
}
inline QLabel* VersionLabel(const FormWindow& dlg) { return dlg.versionLabel(); }

// Types into the focused widget: keys for ASCII, and for Japanese what an input method commits.
inline void Type(QWidget* widget, const QString& text) {
    QString keys;
    auto flush = [&] {
        if (!keys.isEmpty()) QTest::keyClicks(widget, keys);
        keys.clear();
    };
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            keys += c;
            continue;
        }
        flush();
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(widget, &commit);
    }
    flush();
}

// The window with the confirmation windows it opens watched instead of run.
class WatchedFormWindow : public FormWindow {
    testing::ConfirmationWatch watch_{*this};

  public:
    std::vector<testing::ConfirmationWatch::Confirmation>& confirmations = watch_.shown;
    bool& realConfirmation = watch_.letRun;  // the test answers the window itself
};

class FormWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        dlg_.reset();
        fs::current_path(saved_);
        prompts_.ExpectAllAnswersUsed();
    }

    void WriteTemplate(const std::string& cp932) {
        testing::WriteBytes(dir_ / "form_au.def", cp932);
    }
    void UseSampleTemplate() {
        fs::copy_file(fs::path(QUENDAL_SOURCE_DIR) / "res" / "form_au.def", dir_ / "form_au.def");
    }
    // Starts the window as the program does, in a folder holding the template.
    WatchedFormWindow& Start(bool active = false) {
        if (!fs::exists(dir_ / "form_au.def")) UseSampleTemplate();
        dlg_ = std::make_unique<WatchedFormWindow>();
        dlg_->show();
        if (active) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
        }
        return *dlg_;
    }
    WatchedFormWindow& StartNew(bool active = false) {
        Start(active).newForm();
        return *dlg_;
    }
    QString Path(const std::string& name) const {
        return QString::fromStdString((dir_ / name).string());
    }
    // The same path as the document keeps it.
    std::string NativePath(const std::string& name) const { return (dir_ / name).string(); }

    template <class T>
    T* Item(Field field) {
        T* widget = qobject_cast<T*>(dlg_->fieldWidget(field));
        EXPECT_NE(widget, nullptr) << field;
        return widget;
    }

    void FillValid() { testing::FillValidForm(*dlg_); }

    // A form file as another run of the program would have left it.
    void WriteForm(const std::string& name, std::string_view version, const FormRecord& record) {
        WriteFormFile((dir_ / name).string(), version, record);
    }

    ScriptedPrompts prompts_;
    std::unique_ptr<WatchedFormWindow> dlg_;
    testing::TempFolder folder_;
    const fs::path dir_ = folder_.path();
    fs::path saved_;
};

}  // namespace quendal::form_window_test
