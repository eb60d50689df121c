// The main form window: the form's controls bound to a FormDocument, and the
// menu's commands with their prompts and boxes. Its jobs live apart: form_binding.cpp (controls
// and record, edit tracking), form_file_commands.cpp (New, Open, Save), form_template_pick.cpp,
// form_drops.cpp; this class's own file keeps the menu, Convert and the other windows.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "form/form_document.h"
#include "form/form_record.h"
#include "form/form_template.h"
#include "form/submission_text.h"
#include "mail/settings_file.h"
#include "platform/autosave_file.h"
#include "res/resource_ids.h"
#include "ui/template_dialog.h"

class QCheckBox;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QRadioButton;

namespace quendal {

class CHelpDlg;

// A control whose text the record cannot take: a character CP932 cannot hold, or more bytes
// than its field holds.
struct UnstorableText {
    QWidget* control = nullptr;
    QString field;                  // the item's name as its label gives it
    QString character;              // the character CP932 cannot hold; empty for a text too long
    bool controlCharacter = false;  // `character` is a control character, which no field holds
    size_t limit = 0;  // for a text too long: the bytes its field holds, and the text's own
    size_t size = 0;
    int position = 0;  // the part to select, in the control's own characters
    int length = 0;
};

class CFormDlg : public CTemplateDialog {
    Q_OBJECT

  public:
    // The settings the program chose at start-up; the mail windows keep theirs there.
    explicit CFormDlg(SettingsFile settings = SettingsFile::OfThisProgram());
    ~CFormDlg() override;

    // The four operations the commands are built from.
    void ClearFields();
    void EnableFields(bool on);
    // False, with nothing written, when a control holds a character CP932 cannot hold or a
    // text longer than its field holds: nothing is ever cut.
    bool ControlsToRecord(UnstorableText* failure = nullptr);
    void RecordToControls();

    // True when the pending close, New or Open may go on.
    bool AskSaveChanges();

    void OnNewForm();
    void OnOpenForm();
    // Open without the file dialog, for a file named from outside (the command line, a later
    // start, a drop): the save prompt, then the file as Open takes it, refusals and all.
    void OpenFormFile(const QString& path);
    // The same for a path as the system names it, byte for byte (a line break, bytes that are
    // not UTF-8): what a later start hands over and the command line gives.
    void OpenNativeFormFile(const std::string& nativePath);
    void OnSaveForm();
    void OnSaveFormAs();
    void OnClose();
    void OnConvert();
    void OnMailSettings();
    void OnSentHistory();
    void OnAbout();
    void OnHelpContents();
    // ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定...: the picked file is copied into the user's data folder and used
    // from then on.
    void OnPickTemplate();
    // At start: a form that a copy that is gone was editing when it ended is offered
    // (復元 / 破棄); on 復元 it is shown as a modified form with its file's path.
    void OfferLeftAutosaves();
    // The edits as they stand, kept in the autosave file now rather than when its timer fires.
    void KeepAutosave();
    // Where the edits are kept while they are not saved; empty while nothing is kept.
    const std::string& autosavePath() const { return autosave_.path(); }
    // The pause between an edit and its keeping (tests shorten it).
    void setAutosaveDelay(int ms) { autosaveTimer_.setInterval(ms); }

    // A menu command by its id, as the menu bar delivers it.
    void OnCommand(int command);

    QMenuBar* menuBar() const { return menuBar_; }
    // The help viewer once Help has opened it.
    CHelpDlg* helpWindow() const;

    // The form the controls show.
    FormDocument& document() { return document_; }
    const FormDocument& document() const { return document_; }
    const FormTemplate& formTemplate() const { return formTemplate_; }
    // The lines the last Convert built.
    const SubmissionLines& submissionLines() const { return submissionLines_; }
    void setSettingsFile(SettingsFile settings) { settingsFile_ = std::move(settings); }

  protected:
    void OnInitDialog() override;
    // Enter in a single-line edit ends here and does nothing.
    void OnOK() override {}
    // Every way of cancelling the window asks about unsaved edits first.
    void OnCancel() override { OnClose(); }
    void closeEvent(QCloseEvent* event) override;
    // A .zrg file dropped anywhere on the window is opened as Open opens it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The controls would take a dropped file's name as text: the window takes the file first.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Shows the confirmation window on the lines just built, for this sender and kind.
    virtual void RunConfirmation(const SubmissionLines& lines, const std::string& senderAddress,
                                 FormKind kind);

  private:
    void ConnectFields();
    // Every change of a field starts the autosave timer; the kept file goes once the edits are
    // saved or given up.
    void ConnectAutosave();
    void OnFieldEdited();
    void DropAutosave();
    QByteArray AutosaveBytes() const;
    bool RestoreAutosave(const QByteArray& bytes);
    // The fields' accessible names from the field table.
    void NameFields();
    void OnKindClicked();

    // Open's steps after the file dialog.
    void OpenChosen(const std::string& chosen);
    // The box that says a file of another size was read all the same.
    void TellOtherSize(const std::string& path, size_t size);
    // The title: the form's file name, a mark while it holds unsaved edits, the caption.
    void UpdateTitle();
    // The form-version label and its tooltip for the template in use.
    void ShowTemplate();
    // The box that says where the service's form_au.def belongs.
    void TellNoTemplate();
    // The box for a template over kHeldTemplateLimit; `atStart`: found by the search, so the
    // window goes on without one.
    void TellTemplateTooLarge(const std::string& path, bool atStart);
    // The commands' own results: whether a file was written.
    bool SaveForm();
    bool SaveFormAs();
    // The box for a file that could not be read or written: what failed, the path, the reason.
    void ShowFileError(const QString& what, const QString& path, const std::exception& e);
    // Runs `write`; a FileError it throws becomes the box that names `path`.
    template <class F>
    bool Written(const QString& path, F write);
    // ControlsToRecord, or the warning that names the character and the focus on its control.
    bool GatherForCommand();
    // Runs `change` without comparing the controls at each step; the caller takes the
    // baseline or compares once it is done.
    template <class F>
    void Quietly(F change) {
        ++quiet_;
        change();
        --quiet_;
    }
    // The form counts as modified exactly while a control differs from what it showed when
    // the form was begun, opened or saved: each change of a control compares them, so typing
    // back to the saved text is no edit, and the focus moving through the window is none.
    QStringList ControlState() const;
    void TakeBaseline();
    void OnControlChanged();

    FormDocument document_;
    FormTemplate formTemplate_;
    SubmissionLines submissionLines_;
    SettingsFile settingsFile_;

    // The controls the code addresses beyond the field table.
    QRadioButton* newKindRadio_ = nullptr;
    QRadioButton* changeKindRadio_ = nullptr;
    QLineEdit* authorNumberEdit_ = nullptr;
    QComboBox* prefectureList_ = nullptr;
    QLabel* versionLabel_ = nullptr;

    QMenuBar* menuBar_ = nullptr;
    QPointer<CHelpDlg> help_;
    int quiet_ = 0;
    QTimer autosaveTimer_;
    AutosaveFile autosave_;
    QPointer<QWidget> rememberedControl_;
    QString rememberedText_;
    QStringList baseline_;
};

}  // namespace quendal
