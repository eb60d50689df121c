#include "ui/form_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "form/form_fields.h"
#include "form/form_file.h"
#include "form/validation.h"
#include "platform/file_error.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "ui/about_dlg.h"
#include "ui/app_resources.h"
#include "ui/busy_cursor.h"
#include "ui/confirm_dlg.h"
#include "ui/help_dlg.h"
#include "ui/menu_bar.h"
#include "ui/seams.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

const QString kFormFileFilter = QStringLiteral("申請ﾌｫｰﾑのﾌｧｲﾙ(*.zrg)|*.zrg|全てのﾌｧｲﾙ(*.*)|*.*|");

// The system's own name for a path: what the file layer is handed.
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString ShownPath(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

CFormDlg::CFormDlg() : CTemplateDialog(kFormDialogId, KeyFilter::SwallowEscape, nullptr) {
    newKindRadio = itemAs<QRadioButton>(kFormNewKind);
    changeKindRadio = itemAs<QRadioButton>(kFormChangeKind);
    authorNumberEdit = itemAs<QLineEdit>(kFormAuthorNumber);
    nameEdit = itemAs<QLineEdit>(kFormName);
    nameReadingEdit = itemAs<QLineEdit>(kFormNameReading);
    handle1Edit = itemAs<QLineEdit>(kFormHandle1);
    handle2Edit = itemAs<QLineEdit>(kFormHandle2);
    mail1Edit = itemAs<QLineEdit>(kFormMail1);
    mail2Edit = itemAs<QLineEdit>(kFormMail2);
    url1Edit = itemAs<QLineEdit>(kFormUrl1);
    url2Edit = itemAs<QLineEdit>(kFormUrl2);
    commentEdit = itemAs<QPlainTextEdit>(kFormComment);
    postalCodeEdit = itemAs<QLineEdit>(kFormPostalCode);
    prefectureList = itemAs<QComboBox>(kFormPrefecture);
    cityEdit = itemAs<QLineEdit>(kFormCity);
    streetEdit = itemAs<QLineEdit>(kFormStreet);
    buildingEdit = itemAs<QLineEdit>(kFormBuilding);
    phoneEdit = itemAs<QLineEdit>(kFormPhone);
    nameHiddenCheck = itemAs<QCheckBox>(kFormNameHidden);
    nameReadingHiddenCheck = itemAs<QCheckBox>(kFormNameReadingHidden);
    handle1HiddenCheck = itemAs<QCheckBox>(kFormHandle1Hidden);
    handle2HiddenCheck = itemAs<QCheckBox>(kFormHandle2Hidden);
    mail1HiddenCheck = itemAs<QCheckBox>(kFormMail1Hidden);
    mail2HiddenCheck = itemAs<QCheckBox>(kFormMail2Hidden);
    url1HiddenCheck = itemAs<QCheckBox>(kFormUrl1Hidden);
    url2HiddenCheck = itemAs<QCheckBox>(kFormUrl2Hidden);
    versionLabel = itemAs<QLabel>(kFormVersionLabel);

    menuBar_ = MakeMenuBar(dialogTemplate().menuId);
    setMenuBar(menuBar_);
    connect(menuBar_, &QMenuBar::triggered, this,
            [this](QAction* action) { OnCommand(action->data().toInt()); });
    connect(this, &CTemplateDialog::notified, this, &CFormDlg::OnNotified);
    setWindowIcon(AppIcon());
}

CFormDlg::~CFormDlg() = default;

void CFormDlg::OnInitDialog() {
    BusyCursor busy;
    docState = DocState::None;
    modified = 0;
    for (const std::string& entry : kPrefectures) prefectureList->addItem(FromCp932(entry));
    formTemplate.Load();
    versionLabel->setText(FromCp932(formTemplate.versionText));
    ClearFields();
    EnableFields(0);
}

template <class F>
void CFormDlg::Quietly(F change) {
    ++quiet_;
    change();
    --quiet_;
}

void CFormDlg::ClearFields() {
    Quietly([this] {
        for (const FormField& f : FormFields()) {
            QWidget* control = item(f.control);
            if (f.kind == FieldKind::Kind) {
                newKindRadio->setChecked(true);
            } else if (f.kind == FieldKind::Flag) {
                static_cast<QCheckBox*>(control)->setChecked(false);
            } else if (auto* list = qobject_cast<QComboBox*>(control)) {
                list->setCurrentIndex(0);
            } else {
                SetWidgetText(control, QString());
            }
        }
    });
}

void CFormDlg::EnableFields(int mode) {
    if (mode != 0 && mode != 1) return;
    Quietly([this, mode] {
        const bool on = mode == 1;
        for (const FormField& f : FormFields()) {
            item(f.control)->setEnabled(on);
            // The kind is shown in a pair of radios; the table names the first.
            if (f.kind == FieldKind::Kind) changeKindRadio->setEnabled(on);
        }
        if (on) authorNumberEdit->setEnabled(!newKindRadio->isChecked());
    });
}

namespace {
// A text field whose control the field before it already shows: the comment's later slots.
bool SharesItsControl(const FormField& f) {
    return &f != &kFormFields[0] && (&f)[-1].control == f.control;
}
}  // namespace

bool CFormDlg::ControlsToRecord(UnencodableText* failure) {
    // Every text is converted before any is stored, so that a refusal leaves the record whole.
    const auto fields = FormFields();
    std::vector<std::string> texts(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const FormField& f = fields[i];
        QWidget* control = item(f.control);
        if (!IsText(f) || SharesItsControl(f) || qobject_cast<QComboBox*>(control)) continue;
        std::optional<std::string> bytes = ToCp932(WidgetText(control));
        if (!bytes) {
            if (failure) {
                // Found again in the text as the widget holds it (LF breaks), for its position.
                auto* multiLine = qobject_cast<QPlainTextEdit*>(control);
                const QString shown = multiLine ? multiLine->toPlainText() : WidgetText(control);
                Cp932Failure why;
                ToCp932(shown, &why);
                const QByteArray before = shown.toUtf8().left(static_cast<qsizetype>(why.offset));
                failure->control = control;
                failure->field = QString::fromUtf8(f.label);
                failure->character = QString::fromStdString(why.utf8);
                failure->position = static_cast<int>(QString::fromUtf8(before).size());
            }
            return false;
        }
        texts[i] = std::move(*bytes);
    }

    // The version the template gives, byte for byte: the label holds it only as Unicode.
    formVersion.fill(0);
    std::memcpy(formVersion.data(), formTemplate.versionText.data(),
                std::min(formTemplate.versionText.size(), formVersion.size() - 1));
    for (size_t i = 0; i < fields.size(); ++i) {
        const FormField& f = fields[i];
        QWidget* control = item(f.control);
        if (f.kind == FieldKind::Kind) {
            SetInt(
                record, f,
                static_cast<int32_t>(newKindRadio->isChecked() ? FormKind::New : FormKind::Change));
        } else if (f.kind == FieldKind::Flag) {
            SetInt(record, f, static_cast<QCheckBox*>(control)->isChecked() ? 1 : 0);
        } else if (SharesItsControl(f)) {
            // Their text now stands in the first slot; kept, it would reach the submission twice.
            std::memset(FieldBytes(record, f), 0, f.width);
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            const int index = list->currentIndex();
            const std::string& entry = index >= 0 && index < static_cast<int>(kPrefectures.size())
                                           ? kPrefectures[static_cast<size_t>(index)]
                                           : kPrefectures[0];
            StoreTypedText(FieldBytes(record, f), f.width, entry);
        } else {
            StoreTypedText(FieldBytes(record, f), f.width, texts[i]);
        }
    }
    return true;
}

void CFormDlg::RecordToControls() {
    Quietly([this] {
        const auto fields = FormFields();
        for (size_t i = 0; i < fields.size(); ++i) {
            const FormField& f = fields[i];
            QWidget* control = item(f.control);
            if (f.kind == FieldKind::Kind) {
                if (IsNewRegistration(static_cast<FormKind>(IntOf(record, f))))
                    newKindRadio->setChecked(true);
                else
                    changeKindRadio->setChecked(true);
            } else if (f.kind == FieldKind::Flag) {
                static_cast<QCheckBox*>(control)->setChecked(IntOf(record, f) != 0);
            } else if (SharesItsControl(f)) {
                continue;
            } else if (auto* list = qobject_cast<QComboBox*>(control)) {
                // The first entry from the top that begins with the text, in any case.
                const QString text = FromCp932(TextOf(record, f));
                const int index = text.isEmpty() ? 0 : list->findText(text, Qt::MatchStartsWith);
                if (index >= 0) list->setCurrentIndex(index);
            } else {
                // A control that shows several slots shows them joined.
                std::string joined(TextOf(record, f));
                for (size_t j = i + 1; j < fields.size() && SharesItsControl(fields[j]); ++j)
                    joined += TextOf(record, fields[j]);
                SetWidgetTextCp932(control, joined);
            }
        }
    });
}

void CFormDlg::OnNotified(int id, ItemNotification code) {
    if (id == kFormNewKind || id == kFormChangeKind) {
        if (code == ItemNotification::Clicked) OnKindClicked();
        return;
    }
    for (const FormField& f : FormFields()) {
        if (f.control != id) continue;
        const bool touched = f.kind == FieldKind::Flag ? code == ItemNotification::Clicked
                                                       : code == ItemNotification::KillFocus;
        if (touched) OnFieldTouched();
        return;
    }
}

void CFormDlg::OnFieldTouched() {
    if (quiet_ == 0) modified = 1;
}

void CFormDlg::OnKindClicked() {
    EnableFields(1);
    modified = 1;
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

bool CFormDlg::AskSaveChanges() {
    if (modified == 0) return true;
    const QString text =
        filePath.isEmpty() ? QStringLiteral("新規申請ﾌｫｰﾑへの変更を保存しますか？")
                           : QStringLiteral("%1への変更を保存しますか？").arg(ShownPath(filePath));
    switch (CurrentSeams().ShowMessageBox(this, text, windowTitle(), MessageIcon::Warning,
                                          MessageButtons::YesNoCancel)) {
        case MessageResult::Yes:
            // Nothing can be saved without a form; otherwise the edits must reach a file
            // before they may be dropped.
            return docState == DocState::None || SaveForm();
        case MessageResult::No:
            return true;
        default:
            return false;
    }
}

void CFormDlg::OnNewForm() {
    if (!AskSaveChanges()) return;
    docState = DocState::Fresh;
    modified = 0;
    filePath.clear();
    ClearFields();
    EnableFields(1);
}

void CFormDlg::OnOpenForm() {
    if (!AskSaveChanges()) return;
    FileDialogRequest request;
    request.filter = kFormFileFilter;
    const QString chosen = CurrentSeams().OpenFileName(this, request);
    if (chosen.isEmpty()) return;

    // Read aside: a file that cannot be read changes nothing at all.
    FormVersionBlock version{};
    FormRecord read;
    std::string error;
    if (!ReadFormFile(NativePath(chosen), version, read, &error)) {
        CurrentSeams().ShowMessageBox(this,
                                      QStringLiteral("ﾌｧｲﾙを開けませんでした。\n%1\n%2")
                                          .arg(ShownPath(chosen), QString::fromLocal8Bit(error)),
                                      FromCp932(ErrorCaption()), MessageIcon::Warning,
                                      MessageButtons::Ok);
        return;
    }
    filePath = chosen;
    if (!VersionAccepted(version, formTemplate.versionText)) {
        ShowMessage(this, VersionMismatchMessage(formTemplate.versionText, TextOf(version)),
                    ErrorCaption(), MessageIcon::Warning);
        docState = DocState::None;
        return;
    }
    formVersion = version;
    record = read;
    docState = DocState::Opened;
    modified = 0;
    QPointer<QWidget> focused = focusWidget();
    ClearFields();
    EnableFields(0);
    RecordToControls();
    EnableFields(1);
    // Disabling moved the focus away; a field that is open again gets it back.
    if (focused && focused->isEnabled()) Quietly([&] { focused->setFocus(Qt::OtherFocusReason); });
}

bool CFormDlg::GatherForCommand() {
    UnencodableText failure;
    if (ControlsToRecord(&failure)) return true;
    // The character has no CP932 form, so this text is built in Unicode.
    CurrentSeams().ShowMessageBox(
        this,
        QStringLiteral("「%1」に Shift_JIS で表せない文字「%2」が含まれています。\n"
                       "別の文字に置き換えてください。")
            .arg(failure.field, failure.character),
        FromCp932(ErrorCaption()), MessageIcon::Warning, MessageButtons::Ok);
    failure.control->setFocus(Qt::OtherFocusReason);
    const int length = static_cast<int>(failure.character.size());
    if (auto* line = qobject_cast<QLineEdit*>(failure.control)) {
        line->setSelection(failure.position, length);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(failure.control)) {
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(failure.position);
        cursor.setPosition(failure.position + length, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
    }
    return false;
}

bool CFormDlg::WriteTo(const QString& path) {
    try {
        WriteFormFile(NativePath(path), TextOf(formVersion), record);
    } catch (const FileError& e) {
        CurrentSeams().ShowMessageBox(this,
                                      QStringLiteral("ﾌｧｲﾙを保存できませんでした。\n%1\n%2")
                                          .arg(ShownPath(path), QString::fromLocal8Bit(e.reason())),
                                      FromCp932(ErrorCaption()), MessageIcon::Warning,
                                      MessageButtons::Ok);
        return false;
    }
    modified = 0;
    return true;
}

bool CFormDlg::SaveForm() {
    if (docState == DocState::None) return false;
    if (filePath.isEmpty()) return SaveFormAs();
    return GatherForCommand() && WriteTo(filePath);
}

bool CFormDlg::SaveFormAs() {
    if (docState == DocState::None) return false;
    // Before the dialog: a form that cannot be stored is not worth choosing a name for.
    if (!GatherForCommand()) return false;
    FileDialogRequest request;
    request.filter = kFormFileFilter;
    request.defaultExtension = QStringLiteral("zrg");
    request.initialName = filePath;
    request.overwritePrompt = true;
    const QString chosen = CurrentSeams().SaveFileName(this, request);
    if (chosen.isEmpty() || !WriteTo(chosen)) return false;
    filePath = chosen;
    return true;
}

void CFormDlg::OnSaveForm() { SaveForm(); }

void CFormDlg::OnSaveFormAs() { SaveFormAs(); }

void CFormDlg::closeEvent(QCloseEvent* event) {
    // OnClose decides; it ends the modal run itself when the window may go.
    event->ignore();
    OnClose();
}

void CFormDlg::OnClose() {
    if (!AskSaveChanges()) return;
    done(QDialog::Rejected);
}

void CFormDlg::OnConvert() {
    if (docState == DocState::None) return;
    if (!GatherForCommand()) return;
    std::string messages;
    const ValidationCode code = ValidateForm(record, messages);
    if (code != 0) {
        ShowMessage(this, messages, ErrorCaption(), MessageIcon::Warning);
        if (QWidget* control = item(FocusControlFor(code))) control->setFocus(Qt::OtherFocusReason);
        return;
    }
    BuildSubmission(formTemplate.lines, record, submissionLines);
    RunConfirmation(submissionLines, std::string(TextOf(record.mail1)), record.kind);
}

void CFormDlg::RunConfirmation(const SubmissionLines& lines, const std::string& senderAddress,
                               FormKind kind) {
    CConfirmDlg confirm(lines);
    confirm.senderAddress = senderAddress;
    confirm.kind = kind;
    confirm.iniPath = iniPath;
    confirm.exec();
}

void CFormDlg::OnAbout() {
    CAboutDlg about;
    about.exec();
}

CHelpDlg* CFormDlg::helpWindow() const { return help_.data(); }

void CFormDlg::OnHelpContents() {
    if (!help_) help_ = new CHelpDlg(this);
    help_->showContents();
}

}  // namespace quendal
