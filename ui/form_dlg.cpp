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

#include "form/form_file.h"
#include "form/validation.h"
#include "platform/file_error.h"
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

enum class Binding { Text, Flag, Comment, Prefecture };

// How each control reaches its field, in the order the controls are copied into the record.
struct FieldBinding {
    int id;
    Binding kind;
    size_t offset;  // into FormRecord
    size_t width;   // text fields: their width in bytes
    const char* name;
};

#define QUENDAL_TEXT(id, field, name) \
    { id, Binding::Text, offsetof(FormRecord, field), sizeof(FormRecord::field), name }
#define QUENDAL_FLAG(id, field) \
    { id, Binding::Flag, offsetof(FormRecord, field), 0, nullptr }

const FieldBinding kBindings[] = {
    QUENDAL_TEXT(1002, authorNumber, "ライブラリ作者番号"),
    QUENDAL_TEXT(1003, name, "名前"),
    QUENDAL_FLAG(1007, nameHidden),
    QUENDAL_TEXT(1005, nameReading, "名前(よみ)"),
    QUENDAL_FLAG(1008, nameReadingHidden),
    QUENDAL_TEXT(1006, handle1, "ハンドル(1つ目)"),
    QUENDAL_FLAG(1009, handle1Hidden),
    QUENDAL_TEXT(1010, handle2, "ハンドル(2つ目)"),
    QUENDAL_FLAG(1011, handle2Hidden),
    QUENDAL_TEXT(1012, mail1, "メールアドレス(1つ目)"),
    QUENDAL_FLAG(1013, mail1Hidden),
    QUENDAL_TEXT(1014, mail2, "メールアドレス(2つ目)"),
    QUENDAL_FLAG(1015, mail2Hidden),
    QUENDAL_TEXT(1016, url1, "ホームページアドレス(1つ目)"),
    QUENDAL_FLAG(1017, url1Hidden),
    QUENDAL_TEXT(1018, url2, "ホームページアドレス(2つ目)"),
    QUENDAL_FLAG(1019, url2Hidden),
    {1020, Binding::Comment, offsetof(FormRecord, comment), sizeof(FormRecord::comment[0]),
     "作者からの一言"},
    QUENDAL_TEXT(1022, postalCode, "郵便番号"),
    {1028, Binding::Prefecture, offsetof(FormRecord, prefecture), sizeof(FormRecord::prefecture),
     "都道府県"},
    QUENDAL_TEXT(1029, city, "市区町村"),
    QUENDAL_TEXT(1025, street, "町名番地"),
    QUENDAL_TEXT(1026, building, "建物名"),
    QUENDAL_TEXT(1027, phone, "電話番号"),
};

#undef QUENDAL_TEXT
#undef QUENDAL_FLAG

char* FieldIn(FormRecord& record, const FieldBinding& b) {
    return reinterpret_cast<char*>(&record) + b.offset;
}
const char* FieldIn(const FormRecord& record, const FieldBinding& b) {
    return reinterpret_cast<const char*>(&record) + b.offset;
}
std::string_view TextIn(const FormRecord& record, const FieldBinding& b) {
    const char* field = FieldIn(record, b);
    const void* nul = std::memchr(field, 0, b.width);
    return {field, nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : b.width};
}
int32_t FlagIn(const FormRecord& record, const FieldBinding& b) {
    int32_t flag;
    std::memcpy(&flag, FieldIn(record, b), sizeof flag);
    return flag;
}
void SetFlagIn(FormRecord& record, const FieldBinding& b, int32_t flag) {
    std::memcpy(FieldIn(record, b), &flag, sizeof flag);
}

const QString kFormFileFilter = QStringLiteral("申請ﾌｫｰﾑのﾌｧｲﾙ(*.zrg)|*.zrg|全てのﾌｧｲﾙ(*.*)|*.*|");

// The system's own name for a path: what the file layer is handed.
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString ShownPath(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

CFormDlg::CFormDlg() : CTemplateDialog(102, KeyFilter::SwallowEscape, nullptr) {
    newKindRadio = itemAs<QRadioButton>(1000);
    changeKindRadio = itemAs<QRadioButton>(1001);
    authorNumberEdit = itemAs<QLineEdit>(1002);
    nameEdit = itemAs<QLineEdit>(1003);
    nameReadingEdit = itemAs<QLineEdit>(1005);
    handle1Edit = itemAs<QLineEdit>(1006);
    handle2Edit = itemAs<QLineEdit>(1010);
    mail1Edit = itemAs<QLineEdit>(1012);
    mail2Edit = itemAs<QLineEdit>(1014);
    url1Edit = itemAs<QLineEdit>(1016);
    url2Edit = itemAs<QLineEdit>(1018);
    commentEdit = itemAs<QPlainTextEdit>(1020);
    postalCodeEdit = itemAs<QLineEdit>(1022);
    prefectureList = itemAs<QComboBox>(1028);
    cityEdit = itemAs<QLineEdit>(1029);
    streetEdit = itemAs<QLineEdit>(1025);
    buildingEdit = itemAs<QLineEdit>(1026);
    phoneEdit = itemAs<QLineEdit>(1027);
    nameHiddenCheck = itemAs<QCheckBox>(1007);
    nameReadingHiddenCheck = itemAs<QCheckBox>(1008);
    handle1HiddenCheck = itemAs<QCheckBox>(1009);
    handle2HiddenCheck = itemAs<QCheckBox>(1011);
    mail1HiddenCheck = itemAs<QCheckBox>(1013);
    mail2HiddenCheck = itemAs<QCheckBox>(1015);
    url1HiddenCheck = itemAs<QCheckBox>(1017);
    url2HiddenCheck = itemAs<QCheckBox>(1019);
    versionLabel = itemAs<QLabel>(1004);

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
        newKindRadio->setChecked(true);
        for (const FieldBinding& b : kBindings) {
            QWidget* control = item(b.id);
            switch (b.kind) {
                case Binding::Text:
                case Binding::Comment:
                    SetWidgetText(control, QString());
                    break;
                case Binding::Flag:
                    static_cast<QCheckBox*>(control)->setChecked(false);
                    break;
                case Binding::Prefecture:
                    prefectureList->setCurrentIndex(0);
                    break;
            }
        }
    });
}

void CFormDlg::EnableFields(int mode) {
    if (mode != 0 && mode != 1) return;
    Quietly([this, mode] {
        const bool on = mode == 1;
        newKindRadio->setEnabled(on);
        changeKindRadio->setEnabled(on);
        for (const FieldBinding& b : kBindings) item(b.id)->setEnabled(on);
        if (on) authorNumberEdit->setEnabled(!newKindRadio->isChecked());
    });
}

bool CFormDlg::ControlsToRecord(UnencodableText* failure) {
    // Every text is converted before any is stored, so that a refusal leaves the record whole.
    std::vector<std::string> texts(std::size(kBindings));
    for (size_t i = 0; i < std::size(kBindings); ++i) {
        const FieldBinding& b = kBindings[i];
        if (b.kind != Binding::Text && b.kind != Binding::Comment) continue;
        QWidget* control = item(b.id);
        std::optional<std::string> bytes = ToCp932(WidgetText(control));
        if (!bytes) {
            if (failure) {
                // Found again in the text as the widget holds it (LF breaks), for its position.
                const QString shown =
                    b.kind == Binding::Comment ? commentEdit->toPlainText() : WidgetText(control);
                Cp932Failure why;
                ToCp932(shown, &why);
                const QByteArray before = shown.toUtf8().left(static_cast<qsizetype>(why.offset));
                failure->control = control;
                failure->field = QString::fromUtf8(b.name);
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
    record.kind = newKindRadio->isChecked() ? FormKind::New : FormKind::Change;
    for (size_t i = 0; i < std::size(kBindings); ++i) {
        const FieldBinding& b = kBindings[i];
        switch (b.kind) {
            case Binding::Text:
                StoreTypedText(FieldIn(record, b), b.width, texts[i]);
                break;
            case Binding::Flag:
                SetFlagIn(record, b, static_cast<QCheckBox*>(item(b.id))->isChecked() ? 1 : 0);
                break;
            case Binding::Comment:
                StoreTypedText(record.comment[0], texts[i]);
                // Their text now stands in slot 0; kept, it would reach the submission twice.
                std::memset(record.comment[1], 0, sizeof record.comment[1]);
                std::memset(record.comment[2], 0, sizeof record.comment[2]);
                break;
            case Binding::Prefecture: {
                const int index = prefectureList->currentIndex();
                const std::string& entry =
                    index >= 0 && index < static_cast<int>(kPrefectures.size())
                        ? kPrefectures[static_cast<size_t>(index)]
                        : kPrefectures[0];
                StoreTypedText(record.prefecture, entry);
                break;
            }
        }
    }
    return true;
}

void CFormDlg::RecordToControls() {
    Quietly([this] {
        if (IsNewRegistration(record.kind))
            newKindRadio->setChecked(true);
        else
            changeKindRadio->setChecked(true);
        for (const FieldBinding& b : kBindings) {
            QWidget* control = item(b.id);
            switch (b.kind) {
                case Binding::Text:
                    SetWidgetTextCp932(control, TextIn(record, b));
                    break;
                case Binding::Flag:
                    static_cast<QCheckBox*>(control)->setChecked(FlagIn(record, b) != 0);
                    break;
                case Binding::Comment: {
                    std::string joined;
                    for (const auto& slot : record.comment) joined += TextOf(slot);
                    SetWidgetTextCp932(control, joined);
                    break;
                }
                case Binding::Prefecture: {
                    // The first entry from the top that begins with the text, in any case.
                    const QString text = FromCp932(TextOf(record.prefecture));
                    const int index =
                        text.isEmpty() ? 0 : prefectureList->findText(text, Qt::MatchStartsWith);
                    if (index >= 0) prefectureList->setCurrentIndex(index);
                    break;
                }
            }
        }
    });
}

void CFormDlg::OnNotified(int id, ItemNotification code) {
    if (id == 1000 || id == 1001) {
        if (code == ItemNotification::Clicked) OnKindClicked();
        return;
    }
    for (const FieldBinding& b : kBindings) {
        if (b.id != id) continue;
        const bool touched = b.kind == Binding::Flag ? code == ItemNotification::Clicked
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
