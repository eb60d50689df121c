// What the form window tests share: the window with its confirmation watched, a fixture that
// starts it in a folder of its own, the controls by their ids, typing.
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

#include "form/form_fields.h"
#include "form/form_file.h"
#include "menu_action.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "scripted_prompts.h"
#include "tests/support/home_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/valid_form.h"
#include "ui/about_dlg.h"
#include "ui/confirm_dlg.h"
#include "ui/form_dlg.h"
#include "ui/help_dlg.h"
#include "ui/menu_bar.h"
#include "ui/widget_text.h"

namespace quendal::form_dlg_test {

namespace fs = std::filesystem;
using testing::CommandAction;
using testing::FileCall;
using testing::MessageCall;
using testing::ScriptedPrompts;

// The ids of the 24 field controls.
inline constexpr int kFieldIds[] = {kFormAuthorNumber,
                                    kFormName,
                                    kFormNameHidden,
                                    kFormNameReading,
                                    kFormNameReadingHidden,
                                    kFormHandle1,
                                    kFormHandle1Hidden,
                                    kFormHandle2,
                                    kFormHandle2Hidden,
                                    kFormMail1,
                                    kFormMail1Hidden,
                                    kFormMail2,
                                    kFormMail2Hidden,
                                    kFormUrl1,
                                    kFormUrl1Hidden,
                                    kFormUrl2,
                                    kFormUrl2Hidden,
                                    kFormComment,
                                    kFormPostalCode,
                                    kFormPrefecture,
                                    kFormCity,
                                    kFormStreet,
                                    kFormBuilding,
                                    kFormPhone};
// These 15 text fields, the eight boxes below and the prefecture list make up the 24 ids above.
// The order matters: ControlsToRecordCopiesEveryControl numbers its values by walking this array,
// so moving an id here changes which value each record field is expected to hold.
inline constexpr int kEditIds[] = {kFormAuthorNumber, kFormName,     kFormNameReading, kFormHandle1,
                                   kFormHandle2,      kFormMail1,    kFormMail2,       kFormUrl1,
                                   kFormUrl2,         kFormComment,  kFormPostalCode,  kFormCity,
                                   kFormStreet,       kFormBuilding, kFormPhone};
inline constexpr int kCheckIds[] = {kFormNameHidden,    kFormNameReadingHidden, kFormHandle1Hidden,
                                    kFormHandle2Hidden, kFormMail1Hidden,       kFormMail2Hidden,
                                    kFormUrl1Hidden,    kFormUrl2Hidden};

// Literals in the tests are UTF-8, while the record, the form files and the template hold CP932
// bytes. Compare stored text through Sjis and text read from a widget through U.
inline std::string Sjis(const char* utf8) { return Cp932FromUtf8(utf8); }
inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The window's controls, found by their ids as the template gives them.
inline QLineEdit* Line(const CFormDlg& dlg, int id) { return dlg.itemAs<QLineEdit>(id); }
inline QCheckBox* Check(const CFormDlg& dlg, int id) { return dlg.itemAs<QCheckBox>(id); }
inline QRadioButton* Radio(const CFormDlg& dlg, int id) { return dlg.itemAs<QRadioButton>(id); }
inline QPlainTextEdit* Comment(const CFormDlg& dlg) {
    return dlg.itemAs<QPlainTextEdit>(kFormComment);
}
inline QComboBox* Prefectures(const CFormDlg& dlg) {
    return dlg.itemAs<QComboBox>(kFormPrefecture);
}
inline QLabel* VersionLabel(const CFormDlg& dlg) { return dlg.itemAs<QLabel>(kFormVersionLabel); }

// Types into the focused widget: keys for ASCII, and for Japanese what an input method commits.
inline void Type(QWidget* widget, const QString& text) {
    // Collects a run of printable ASCII so that it goes out as one series of key clicks.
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
        // Sends the waiting keys before the commit, or the characters would arrive out of order:
        // "a本b" must reach the widget as key a, commit 本, key b.
        flush();
        // One commit event per character, so a single Backspace takes back the last one. A line
        // break would also come this way and not as a key, which is why tests that need one press
        // Return themselves.
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(widget, &commit);
    }
    // Text that ends in ASCII has no later character to push its last run out.
    flush();
}

// The window with its hand-over to the confirmation window watched instead of shown.
class WatchedFormDlg : public CFormDlg {
  public:
    // Holds copies of the arguments, so a test can look at them after the call has returned.
    struct Confirmation {
        SubmissionLines lines;
        std::string senderAddress;
        FormKind kind;
    };
    std::vector<Confirmation> confirmations;
    // While false, the hand-over is only recorded and no window opens; a test sets it to true to
    // run the base class's confirmation as well.
    bool realConfirmation = false;

  protected:
    void RunConfirmation(const SubmissionLines& lines, const std::string& senderAddress,
                         FormKind kind) override {
        // Recorded before the base call, so the entry is already there while the real confirmation
        // runs.
        confirmations.push_back({lines, senderAddress, kind});
        if (realConfirmation) CFormDlg::RunConfirmation(lines, senderAddress, kind);
    }
};

class FormDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The current folder belongs to the whole process, so it is remembered here and put back
        // in TearDown for the tests that follow.
        saved_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The window has to go first: folder_ is declared after dlg_, so without this reset the
        // folder object would be destroyed while the window still existed. The scripted answers
        // are checked last, when nothing can use one any more.
        dlg_.reset();
        fs::current_path(saved_);
        prompts_.ExpectAllAnswersUsed();
    }

    // Call it before Start, which puts the sample template in place only when no file is there. An
    // empty string still leaves a file, so it gives a template without content.
    void WriteTemplate(const std::string& cp932) {
        testing::WriteBytes(dir_ / "form_au.def", cp932);
    }
    void UseSampleTemplate() {
        // copy_file throws if the target exists, so this must not follow WriteTemplate.
        fs::copy_file(fs::path(QUENDAL_SOURCE_DIR) / "res" / "form_au.def", dir_ / "form_au.def");
    }
    // Starts the window as the program does, in a folder holding the template.
    WatchedFormDlg& Start(bool active = false) {
        if (!fs::exists(dir_ / "form_au.def")) UseSampleTemplate();
        // The new window is built before the assignment destroys the old one. A reference from an
        // earlier Start is dead after this line.
        dlg_ = std::make_unique<WatchedFormDlg>();
        dlg_->show();
        // Tests that rely on keyboard focus pass true, since QApplication::focusWidget() is null
        // while no window of the program is active. The check is an EXPECT because ASSERT needs a
        // function returning void.
        if (active) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
        }
        return *dlg_;
    }
    WatchedFormDlg& StartNew(bool active = false) {
        // A window just started has no edits, so New asks nothing here and no answer has to be
        // scripted.
        Start(active).OnNewForm();
        return *dlg_;
    }
    QString Path(const std::string& name) const {
        return QString::fromStdString((dir_ / name).string());
    }
    // The same path as the document keeps it.
    std::string NativePath(const std::string& name) const { return (dir_ / name).string(); }

    // Like itemAs on the window, but an id that is missing or of another widget type is reported
    // with its number.
    template <class T>
    T* Item(int id) {
        T* widget = dlg_->itemAs<T>(id);
        EXPECT_NE(widget, nullptr) << id;
        return widget;
    }

    void FillValid() { testing::FillValidForm(*dlg_); }

    // A form file as another run of the program would have left it.
    void WriteForm(const std::string& name, std::string_view version, const FormRecord& record) {
        WriteFormFile((dir_ / name).string(), version, record);
    }

    ScriptedPrompts prompts_;
    std::unique_ptr<WatchedFormDlg> dlg_;
    testing::TempFolder folder_;
    // Initialised from folder_, so it must stay declared after it.
    const fs::path dir_ = folder_.path();
    fs::path saved_;
};

}  // namespace quendal::form_dlg_test
