// The main form window (dialog 102): the form's controls, the form's state and the menu's
// commands.
#pragma once

#include <QPointer>
#include <QString>

#include "form/form_record.h"
#include "form/form_template.h"
#include "form/submission.h"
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

// Command ids of menu 129.
enum FormCommand : int {
    kCmdNewForm = 57600,
    kCmdOpenForm = 57601,
    kCmdSaveForm = 57603,
    kCmdSaveFormAs = 57604,
    kCmdExit = 57665,
    kCmdConvert = 32773,
    kCmdHelp = 57670,
    kCmdAbout = 57664,
};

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
    QRadioButton* newKindRadio = nullptr;         // 1000
    QRadioButton* changeKindRadio = nullptr;      // 1001
    QLineEdit* authorNumberEdit = nullptr;        // 1002
    QLineEdit* nameEdit = nullptr;                // 1003
    QLineEdit* nameReadingEdit = nullptr;         // 1005
    QLineEdit* handle1Edit = nullptr;             // 1006
    QLineEdit* handle2Edit = nullptr;             // 1010
    QLineEdit* mail1Edit = nullptr;               // 1012
    QLineEdit* mail2Edit = nullptr;               // 1014
    QLineEdit* url1Edit = nullptr;                // 1016
    QLineEdit* url2Edit = nullptr;                // 1018
    QPlainTextEdit* commentEdit = nullptr;        // 1020
    QLineEdit* postalCodeEdit = nullptr;          // 1022
    QComboBox* prefectureList = nullptr;          // 1028
    QLineEdit* cityEdit = nullptr;                // 1029
    QLineEdit* streetEdit = nullptr;              // 1025
    QLineEdit* buildingEdit = nullptr;            // 1026
    QLineEdit* phoneEdit = nullptr;               // 1027
    QCheckBox* nameHiddenCheck = nullptr;         // 1007
    QCheckBox* nameReadingHiddenCheck = nullptr;  // 1008
    QCheckBox* handle1HiddenCheck = nullptr;      // 1009
    QCheckBox* handle2HiddenCheck = nullptr;      // 1011
    QCheckBox* mail1HiddenCheck = nullptr;        // 1013
    QCheckBox* mail2HiddenCheck = nullptr;        // 1015
    QCheckBox* url1HiddenCheck = nullptr;         // 1017
    QCheckBox* url2HiddenCheck = nullptr;         // 1019
    QLabel* versionLabel = nullptr;               // 1004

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
