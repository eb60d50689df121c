// The main form window (dialog 102): the form's controls, the form's state and the menu's
// commands.
#pragma once

#include <QPointer>
#include <QString>

#include "form/form_record.h"
#include "form/form_template.h"
#include "form/submission.h"
#include "res/resource_ids.h"
#include "ui/template_dialog.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QRadioButton;

namespace quendal {

class CHelpDlg;

enum class DocState { None = 0, Fresh = 1, Opened = 2 };

// A control whose text holds a character that CP932 cannot hold.
struct UnencodableText {
    QWidget* control = nullptr;
    QString field;      // the item's name as its label gives it
    QString character;  // the character itself
    int position = 0;   // where it stands in the control's text
};

class CFormDlg : public CTemplateDialog {
    Q_OBJECT

  public:
    CFormDlg();
    ~CFormDlg() override;

    // The four operations the commands are built from.
    void ClearFields();
    void EnableFields(int mode);
    // False, with nothing written, when a control holds a character CP932 cannot hold.
    bool ControlsToRecord(UnencodableText* failure = nullptr);
    void RecordToControls();

    // True when the pending close, New or Open may go on.
    bool AskSaveChanges();

    void OnNewForm();
    void OnOpenForm();
    void OnSaveForm();
    void OnSaveFormAs();
    void OnClose();
    void OnConvert();
    void OnAbout();
    void OnHelpContents();
    // A menu command by its id, as the menu bar delivers it.
    void OnCommand(int command);

    QMenuBar* menuBar() const { return menuBar_; }
    // The help viewer once Help has opened it.
    CHelpDlg* helpWindow() const;

    // The form's state.
    DocState docState = DocState::None;
    int modified = 0;
    FormTemplate formTemplate;
    SubmissionLines submissionLines;
    FormVersionBlock formVersion{};
    FormRecord record;
    QString filePath;
    // Where the confirmation window keeps the mail server; empty: the usual place.
    std::string iniPath;

    // The controls.
    QRadioButton* newKindRadio = nullptr;
    QRadioButton* changeKindRadio = nullptr;
    QLineEdit* authorNumberEdit = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLineEdit* nameReadingEdit = nullptr;
    QLineEdit* handle1Edit = nullptr;
    QLineEdit* handle2Edit = nullptr;
    QLineEdit* mail1Edit = nullptr;
    QLineEdit* mail2Edit = nullptr;
    QLineEdit* url1Edit = nullptr;
    QLineEdit* url2Edit = nullptr;
    QPlainTextEdit* commentEdit = nullptr;
    QLineEdit* postalCodeEdit = nullptr;
    QComboBox* prefectureList = nullptr;
    QLineEdit* cityEdit = nullptr;
    QLineEdit* streetEdit = nullptr;
    QLineEdit* buildingEdit = nullptr;
    QLineEdit* phoneEdit = nullptr;
    QCheckBox* nameHiddenCheck = nullptr;
    QCheckBox* nameReadingHiddenCheck = nullptr;
    QCheckBox* handle1HiddenCheck = nullptr;
    QCheckBox* handle2HiddenCheck = nullptr;
    QCheckBox* mail1HiddenCheck = nullptr;
    QCheckBox* mail2HiddenCheck = nullptr;
    QCheckBox* url1HiddenCheck = nullptr;
    QCheckBox* url2HiddenCheck = nullptr;
    QLabel* versionLabel = nullptr;

  protected:
    void OnInitDialog() override;
    // Enter in a single-line edit ends here and does nothing.
    void OnOK() override {}
    // Every way of cancelling the window asks about unsaved edits first.
    void OnCancel() override { OnClose(); }
    void closeEvent(QCloseEvent* event) override;

    // Shows the confirmation window on the lines just built, for this sender and kind.
    virtual void RunConfirmation(const SubmissionLines& lines, const std::string& senderAddress,
                                 FormKind kind);

  private:
    void OnNotified(int id, ItemNotification code);
    void OnFieldTouched();
    void OnKindClicked();

    // The commands' own results: whether a file was written.
    bool SaveForm();
    bool SaveFormAs();
    bool WriteTo(const QString& path);
    // ControlsToRecord, or the warning that names the character and the focus on its control.
    bool GatherForCommand();
    // Runs `change` without counting the focus moves it causes as the person's edits.
    template <class F>
    void Quietly(F change);

    QMenuBar* menuBar_ = nullptr;
    QPointer<CHelpDlg> help_;
    int quiet_ = 0;
};

}  // namespace quendal
