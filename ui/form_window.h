// The main window: the form's fields bound to a FormDocument, and the menu's commands with
// their prompts and boxes. Its jobs live apart: form_window_layout.cpp (the widgets, their
// places and the field each shows), form_window_fields.cpp (fields and record, edit tracking),
// form_window_file.cpp (New, Open, Save), form_window_autosave.cpp, form_window_template.cpp,
// form_window_drops.cpp; this file's own .cpp keeps the menu, Convert and the other windows.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <array>
#include <optional>
#include <string>

#include "form/form_document.h"
#include "form/form_fields.h"
#include "form/form_template.h"
#include "form/submission_mail.h"
#include "form/submission_text.h"
#include "mail/settings_file.h"
#include "platform/autosave_file.h"

class QLabel;
class QRadioButton;
class QScrollArea;

namespace quendal {

class HelpDialog;
struct UnstorableText;

class FormWindow : public QMainWindow {
    Q_OBJECT

  public:
    // The settings the program chose at start-up; the mail windows keep theirs there.
    explicit FormWindow(SettingsFile settings = SettingsFile::OfThisProgram(),
                        QWidget* parent = nullptr);
    ~FormWindow() override;

    // The widget that shows `field` (the kind: the box of its two radios).
    QWidget* fieldWidget(Field field) const;
    // The field `widget` shows, a radio of the kind included; none for any other widget.
    std::optional<Field> fieldOf(const QWidget* widget) const;
    QRadioButton* newKindButton() const { return newKind_; }
    QRadioButton* changeKindButton() const { return changeKind_; }
    QLabel* versionLabel() const { return versionLabel_; }
    // Where the form scrolls on a screen too small for it; nullptr while it shows whole.
    QScrollArea* screenFit() const { return scroll_; }
    // The form's widgets, below the menu bar.
    QWidget* formArea() const { return body_; }

    void clearFields();
    void enableFields(bool on);
    // False, with nothing written, when a field holds a character CP932 cannot hold or a text
    // longer than the field holds: nothing is ever cut.
    bool fieldsToRecord() { return storeFields(nullptr); }
    void recordToFields();

    // True when the pending close, New or Open may go on.
    bool askSaveChanges();
    // Open without the file dialog, for a file named from outside (the command line, a later
    // start, a drop): the save prompt, then the file as Open takes it, refusals and all.
    void openFormFile(const QString& path);
    // The same for a path as the system names it, byte for byte (a line break, bytes that are
    // not UTF-8): what a later start hands over and the command line gives.
    void openNativeFormFile(const std::string& nativePath);
    // The edits as they stand, kept in the autosave file now rather than when its timer fires.
    void keepAutosave();
    // Where the edits are kept while they are not saved; empty while nothing is kept.
    const std::string& autosavePath() const { return autosave_.path(); }
    // The pause between an edit and its keeping (tests shorten it).
    void setAutosaveDelay(int ms) { autosaveTimer_.setInterval(ms); }

    // The help viewer once Help has opened it.
    HelpDialog* helpWindow() const;
    // The form the fields show.
    FormDocument& document() { return document_; }
    const FormDocument& document() const { return document_; }
    const FormTemplate& formTemplate() const { return formTemplate_; }
    // The lines the last Convert built.
    const SubmissionLines& submissionLines() const { return submissionLines_; }
    void setSettingsFile(SettingsFile settings) { settingsFile_ = std::move(settings); }

  public slots:
    void newForm();
    void openForm();
    void saveForm();
    void saveFormAs();
    void convert();
    void showMailSettings();
    void showSentHistory();
    // ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定...: the picked file is copied into the user's data folder and used
    // from then on.
    void pickTemplate();
    void showHelp();
    void showAbout();
    // At start: a form that a copy that is gone was editing when it ended is offered
    // (復元 / 破棄); on 復元 it is shown as a modified form with its file's path.
    void offerLeftAutosaves();

  protected:
    void showEvent(QShowEvent* event) override;
    // Every way of closing the window asks about unsaved edits first.
    void closeEvent(QCloseEvent* event) override;
    // A .zrg file dropped anywhere on the window is opened as Open opens it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Fields would take a dropped file's name as text: the window takes the file first. A
    // field that takes the focus scrolls into view.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Shows the confirmation window on the lines just built and the mail made of them.
    void runConfirmation(const SubmissionLines& lines, SubmissionMail mail);

    // In form_window_layout.cpp.
    void buildForm();
    void createMenus();
    void fitToScreen();
    void awaitFrame(int triesLeft);
    // A widget that takes the focus, by Tab, a click or the code, scrolls into view whole.
    void bringIntoView(QWidget* widget);

    // In form_window_fields.cpp.
    void connectFields();
    void nameFields();
    QStringList fieldState() const;
    void takeBaseline();
    void fieldChanged();
    // fieldsToRecord, with what stopped it in `failure`.
    bool storeFields(UnstorableText* failure);
    // fieldsToRecord, or the warning that names the character and the focus on its field.
    bool gatherForCommand();
    // The focus on `field`, its frame drawn as after Tab, so that the person sees where to look.
    void focusField(Field field);

    // In form_window_autosave.cpp.
    void connectAutosave();
    void fieldEdited();
    void dropAutosave();
    QByteArray autosaveBytes() const;
    bool restoreAutosave(const QByteArray& bytes);
    // Once a run, in the window and on stderr: unsaved typing is not being kept, and why.
    void tellAutosaveOff(const std::string& why);

    // In form_window_file.cpp.
    void openChosen(const std::string& chosen);
    // The box that says a file of another size was read all the same.
    void tellOtherSize(const std::string& path, size_t size);
    // Whether a file was written.
    bool writeForm();
    bool writeFormAs();
    // The box for a file that could not be read or written: what failed, the path, the reason.
    void showFileError(const QString& what, const QString& path, const std::exception& e);
    // Runs `write`; a FileError it throws becomes the box that names `path`.
    template <class F>
    bool writeOrTell(const QString& path, F write);

    // In form_window_template.cpp.
    void loadTemplate();
    // The form-version label and its tooltip for the template in use.
    void showTemplate();
    // The box that says where the service's form_au.def belongs.
    void tellNoTemplate();
    // Every place the template is looked for, a line each ("\n・path").
    static QString templatePlacesText();
    // The box for a template over kHeldTemplateLimit; `atStart`: found by the search, so the
    // window goes on without one.
    void tellTemplateTooLarge(const std::string& path, bool atStart);

    // The title: the form's file name, a mark while it holds unsaved edits, the caption.
    void updateTitle();
    // The caption every box of this window carries.
    static QString caption();

    // Runs `change` without comparing the fields at each step; the caller takes the baseline
    // or compares once it is done.
    template <class F>
    void quietly(F change) {
        ++quiet_;
        change();
        --quiet_;
    }

    FormDocument document_;
    FormTemplate formTemplate_;
    SubmissionLines submissionLines_;
    SettingsFile settingsFile_;

    std::array<QWidget*, kFieldCount> fields_{};
    QRadioButton* newKind_ = nullptr;
    QRadioButton* changeKind_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    bool started_ = false;
    std::string tooLargeAtStart_;  // the template the search found, too large to be read
    bool frameKnown_ = false;
    bool fitting_ = false;

    QPointer<HelpDialog> help_;
    int quiet_ = 0;
    QTimer autosaveTimer_;
    AutosaveFile autosave_;
    bool autosaveOffTold_ = false;
    // The form counts as modified exactly while a field differs from what it showed when the
    // form was begun, opened or saved.
    QStringList baseline_;
};

}  // namespace quendal
