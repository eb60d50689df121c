#include "ui/form_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <string>

#include "form/convert.h"
#include "form/form_fields.h"
#include "form/form_file.h"
#include "form/template_search.h"
#include "form/template_source.h"
#include "mail/sent_record.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "ui/about_dlg.h"
#include "ui/app_resources.h"
#include "ui/busy_cursor.h"
#include "ui/confirm_dlg.h"
#include "ui/desktop_prompts.h"
#include "ui/error_box.h"
#include "ui/help_dlg.h"
#include "ui/mail_settings_dlg.h"
#include "ui/menu_bar.h"
#include "ui/native_path.h"
#include "ui/sent_history_dlg.h"
#include "ui/widget_text.h"

namespace quendal {

CFormDlg::CFormDlg(SettingsFile settings)
    : CTemplateDialog(kFormDialogId, KeyFilter::SwallowEscape, nullptr),
      settingsFile_(std::move(settings)) {
    newKindRadio_ = itemAs<QRadioButton>(kFormNewKind);
    changeKindRadio_ = itemAs<QRadioButton>(kFormChangeKind);
    authorNumberEdit_ = itemAs<QLineEdit>(kFormAuthorNumber);
    prefectureList_ = itemAs<QComboBox>(kFormPrefecture);
    versionLabel_ = itemAs<QLabel>(kFormVersionLabel);

    menuBar_ = MakeMenuBar(dialogTemplate().menuId);
    setMenuBar(menuBar_);
    connect(menuBar_, &QMenuBar::triggered, this,
            [this](QAction* action) { OnCommand(action->data().toInt()); });
    ConnectFields();
    ConnectAutosave();
    NameFields();
    setWindowIcon(AppIcon());
    setAcceptDrops(true);
    // The comment's text is drawn by an inner widget, which a drop reaches first.
    itemAs<QPlainTextEdit>(kFormComment)->viewport()->installEventFilter(this);
}

// Only a window that ends in order gets here; a crash or a kill leaves the autosave behind.
CFormDlg::~CFormDlg() { DropAutosave(); }

void CFormDlg::OnInitDialog() {
    BusyCursor busy;
    for (const std::string& entry : kPrefectures) prefectureList_->addItem(FromCp932(entry));
    std::string tooLarge;
    try {
        formTemplate_.Load();
    } catch (const TemplateTooLarge& e) {
        tooLarge = e.path();
    }
    ShowTemplate();
    ClearFields();
    EnableFields(false);
    UpdateTitle();
    // Once the window stands, so that the box has it behind it.
    if (!tooLarge.empty()) {
        QTimer::singleShot(0, this, [this, tooLarge] { TellTemplateTooLarge(tooLarge, true); });
    } else if (formTemplate_.lines.empty()) {
        QTimer::singleShot(0, this, &CFormDlg::TellNoTemplate);
    }
}

void CFormDlg::UpdateTitle() {
    const QString caption = QString::fromUtf8(dialogTemplate().caption);
    if (document_.state() == DocState::None) {
        setWindowTitle(caption);
        setWindowModified(false);
        return;
    }
    const QString name = document_.path().empty()
                             ? QStringLiteral("新規申請ﾌｫｰﾑ")
                             : QFileInfo(FromNative(document_.path())).fileName();
    setWindowTitle(QStringLiteral("%1[*] - %2").arg(name, caption));
    setWindowModified(document_.modified());
}

void CFormDlg::OnCommand(int command) {
    switch (command) {
        case kCmdNewForm:
            OnNewForm();
            break;
        case kCmdOpenForm:
            OnOpenForm();
            break;
        case kCmdSaveForm:
            OnSaveForm();
            break;
        case kCmdSaveFormAs:
            OnSaveFormAs();
            break;
        case kCmdExit:
            // The same road as the close box, prompt included.
            close();
            break;
        case kCmdConvert:
            OnConvert();
            break;
        case kCmdMailSettings:
            OnMailSettings();
            break;
        case kCmdSentHistory:
            OnSentHistory();
            break;
        case kCmdPickTemplate:
            OnPickTemplate();
            break;
        case kCmdHelp:
            OnHelpContents();
            break;
        case kCmdAbout:
            OnAbout();
            break;
        default:
            break;
    }
}

void CFormDlg::closeEvent(QCloseEvent* event) {
    // OnClose decides; it ends the modal run itself when the window may go.
    event->ignore();
    OnClose();
}

void CFormDlg::OnClose() {
    if (!AskSaveChanges()) return;
    done(QDialog::Rejected);
}

void CFormDlg::OnMailSettings() {
    CMailSettingsDlg dialog(settingsFile_, this);
    RunDialog(dialog);
}

void CFormDlg::OnConvert() {
    if (document_.state() == DocState::None) return;
    ConvertResult result;
    // Said before the fields are read: without a template there is nothing to check them for.
    if (formTemplate_.lines.empty()) {
        result.refusal = ConvertRefusal::kNoTemplate;
    } else {
        if (!GatherForCommand()) return;
        // The window's form is always of the current version: Open refuses any other.
        result = Convert(document_.record(), document_.currentVersion(), formTemplate_,
                         submissionLines_);
    }
    switch (result.refusal) {
        case ConvertRefusal::kNone:
            RunConfirmation(submissionLines_, std::string(TextOf(document_.record().mail1)),
                            document_.record().kind);
            return;
        case ConvertRefusal::kNoTemplate:
            // Without the service's layout the text would be empty, and an empty text is no
            // submission.
            ShowWarning(this,
                        QStringLiteral("ﾃﾝﾌﾟﾚｰﾄ(form_au.def)がないため、変換できません。\n"
                                       "Zovaroが公開しているform_au.defを、ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定... "
                                       "で指定してください。"));
            return;
        case ConvertRefusal::kNoHeader:
            // Only the template's own lines would go out, nothing of the form.
            ShowWarning(this,
                        QStringLiteral("ﾃﾝﾌﾟﾚｰﾄ %1 には申請ﾌｫｰﾑの見出し([お名前] など)が"
                                       "ひとつもないため、変換できません。\n"
                                       "Zovaroが公開しているform_au.defを、ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定... "
                                       "で指定してください。")
                            .arg(ShownPath(formTemplate_.path)));
            return;
        case ConvertRefusal::kVersion:
            ShowWarning(this, FromCp932(VersionMismatchMessage(result.templateVersion,
                                                               result.formVersion)));
            return;
        case ConvertRefusal::kControlCharacter:
            return;  // GatherForCommand refused it already, with its own box
        case ConvertRefusal::kInvalid:
            ShowWarning(this, FromCp932(result.messages));
            if (QWidget* control = item(FocusControlFor(result.rule))) {
                // The focus frame is drawn, as after Tab, so that the person sees where to look.
                setAttribute(Qt::WA_KeyboardFocusChange);
                control->setFocus(Qt::OtherFocusReason);
            }
            return;
    }
}

void CFormDlg::RunConfirmation(const SubmissionLines& lines, const std::string& senderAddress,
                               FormKind kind) {
    CConfirmDlg confirm(lines, settingsFile_);
    confirm.senderAddress = senderAddress;
    confirm.kind = kind;
    confirm.authorName = std::string(TextOf(document_.record().name));
    confirm.formPath = document_.path();
    confirm.sentFolder = SentFolder(UserDataFolder(TemplatePlaces::FromEnvironment()));
    RunDialog(confirm);
}

void CFormDlg::OnSentHistory() {
    CSentHistoryDlg history(SentFolder(UserDataFolder(TemplatePlaces::FromEnvironment())), this);
    RunDialog(history);
}

void CFormDlg::OnAbout() {
    CAboutDlg about;
    RunDialog(about);
}

CHelpDlg* CFormDlg::helpWindow() const { return help_.data(); }

void CFormDlg::OnHelpContents() {
    if (!help_) help_ = new CHelpDlg(this);
    help_->showContents();
}

}  // namespace quendal
