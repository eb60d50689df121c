#include "ui/form_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "form/form_fields.h"
#include "form/form_file.h"
#include "form/template_search.h"
#include "form/validation.h"
#include "platform/file_error.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "ui/about_dlg.h"
#include "ui/app_resources.h"
#include "ui/busy_cursor.h"
#include "ui/confirm_dlg.h"
#include "ui/error_box.h"
#include "ui/help_dlg.h"
#include "ui/mail_settings_dlg.h"
#include "ui/menu_bar.h"
#include "ui/seams.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

const QString kFormFileFilter = QStringLiteral("申請ﾌｫｰﾑのﾌｧｲﾙ(*.zrg)|*.zrg|全てのﾌｧｲﾙ(*.*)|*.*|");

// The system's own name for a path: what the file layer is handed.
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString ShownPath(const QString& path) { return QDir::toNativeSeparators(path); }
QString ShownPath(const std::string& nativePath) {
    return ShownPath(QFile::decodeName(QByteArray::fromStdString(nativePath)));
}

QString FromNative(const std::string& nativePath) {
    return QFile::decodeName(QByteArray::fromStdString(nativePath));
}

// The one local .zrg file a drag carries; empty for anything else.
QString DraggedFormFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    return path.endsWith(QStringLiteral(".zrg"), Qt::CaseInsensitive) ? path : QString();
}

const QString kTemplateFilter = QStringLiteral("ﾃﾝﾌﾟﾚｰﾄ(*.def)|*.def|全てのﾌｧｲﾙ(*.*)|*.*|");

}  // namespace

CFormDlg::CFormDlg() : CTemplateDialog(kFormDialogId, KeyFilter::SwallowEscape, nullptr) {
    newKindRadio_ = itemAs<QRadioButton>(kFormNewKind);
    changeKindRadio_ = itemAs<QRadioButton>(kFormChangeKind);
    authorNumberEdit_ = itemAs<QLineEdit>(kFormAuthorNumber);
    prefectureList_ = itemAs<QComboBox>(kFormPrefecture);
    versionLabel_ = itemAs<QLabel>(kFormVersionLabel);

    menuBar_ = MakeMenuBar(dialogTemplate().menuId);
    setMenuBar(menuBar_);
    connect(menuBar_, &QMenuBar::triggered, this,
            [this](QAction* action) { OnCommand(action->data().toInt()); });
    connect(this, &CTemplateDialog::notified, this, &CFormDlg::OnNotified);
    setWindowIcon(AppIcon());
    setAcceptDrops(true);
    // The comment's text is drawn by an inner widget, which a drop reaches first.
    itemAs<QPlainTextEdit>(kFormComment)->viewport()->installEventFilter(this);
}

CFormDlg::~CFormDlg() = default;

void CFormDlg::OnInitDialog() {
    BusyCursor busy;
    for (const std::string& entry : kPrefectures) prefectureList_->addItem(FromCp932(entry));
    formTemplate_.Load();
    ShowTemplate();
    ClearFields();
    EnableFields(0);
    UpdateTitle();
    // Once the window stands, so that the box has it behind it.
    if (formTemplate_.lines.empty()) QTimer::singleShot(0, this, &CFormDlg::TellNoTemplate);
}

void CFormDlg::ShowTemplate() {
    document_.SetCurrentVersion(formTemplate_.versionText);
    versionLabel_->setText(FromCp932(formTemplate_.versionText));
    versionLabel_->setToolTip(
        formTemplate_.lines.empty()
            ? QStringLiteral("ﾃﾝﾌﾟﾚｰﾄ(form_au.def)がありません。")
            : QStringLiteral("ﾃﾝﾌﾟﾚｰﾄ: %1").arg(ShownPath(formTemplate_.path)));
}

void CFormDlg::TellNoTemplate() {
    const TemplatePlaces places = TemplatePlaces::FromEnvironment();
    QString text = QStringLiteral(
        "Zovaroのﾃﾝﾌﾟﾚｰﾄ(form_au.def)が見つかりません。\n"
        "ﾃﾝﾌﾟﾚｰﾄがないうちは、申請ﾌｫｰﾑを変換・送信できません。\n\n"
        "Zovaroが公開しているform_au.defを、ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定... で指定してください。\n"
        "次のﾌｫﾙﾀﾞに置いても、次の起動から使われます(先に見つかったものが使われます)。\n");
    const QString user = ShownPath(UserDataFolder(places));
    const QString installed = ShownPath(places.installedDataDir);
    text += QStringLiteral("\n・起動したﾌｫﾙﾀﾞ(%1)").arg(ShownPath(places.currentFolder));
    if (!user.isEmpty()) text += QStringLiteral("\n・%1").arg(user);
    if (!installed.isEmpty()) text += QStringLiteral("\n・%1").arg(installed);
    CurrentSeams().ShowMessageBox(this, text, QString::fromUtf8(dialogTemplate().caption),
                                  MessageIcon::Information, MessageButtons::Ok);
}

void CFormDlg::OnPickTemplate() {
    FileDialogRequest request;
    request.filter = kTemplateFilter;
    const QString chosen = CurrentSeams().OpenFileName(this, request);
    if (chosen.isEmpty()) return;
    std::string installed;
    try {
        installed = InstallUserTemplate(NativePath(chosen));
    } catch (const FileError& e) {
        ShowFileError(QStringLiteral("ﾃﾝﾌﾟﾚｰﾄを指定できませんでした。"), ShownPath(chosen), e);
        return;
    }
    FormTemplate picked;
    bool read = true;
    try {
        picked.LoadFrom(installed);
    } catch (const FileError&) {
        read = false;
    }
    if (!read || picked.lines.empty()) {
        ShowFileError(QStringLiteral("ﾃﾝﾌﾟﾚｰﾄを読めませんでした。"), ShownPath(installed),
                      FileError(FileError::Action::Read, installed, "cannot be read"));
        return;
    }
    formTemplate_ = std::move(picked);
    ShowTemplate();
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

template <class F>
void CFormDlg::Quietly(F change) {
    ++quiet_;
    change();
    --quiet_;
    // What the code put there is no typing of the person's.
    if (quiet_ == 0) RememberFocusedText();
}

bool CFormDlg::IsFieldControl(const QObject* object) const {
    for (const FormField& f : FormFields()) {
        if (IsText(f) && item(f.control) == object) return true;
    }
    return false;
}

void CFormDlg::RememberFocusedText() {
    QWidget* focused = focusWidget();
    rememberedControl_ = IsFieldControl(focused) ? focused : nullptr;
    rememberedText_ = rememberedControl_ ? WidgetText(focused) : QString();
}

void CFormDlg::NoteTypingInFocusedField() {
    if (document_.state() == DocState::None || document_.modified()) return;
    QWidget* focused = focusWidget();
    if (focused && focused == rememberedControl_ && WidgetText(focused) != rememberedText_)
        document_.SetModified();
}

void CFormDlg::ClearFields() {
    Quietly([this] {
        for (const FormField& f : FormFields()) {
            QWidget* control = item(f.control);
            if (f.kind == FieldKind::Kind) {
                newKindRadio_->setChecked(true);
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
            if (f.kind == FieldKind::Kind) changeKindRadio_->setEnabled(on);
        }
        if (on) authorNumberEdit_->setEnabled(!newKindRadio_->isChecked());
    });
}

namespace {
// A text field whose control the field before it already shows: the comment's later slots.
bool SharesItsControl(const FormField& f) {
    return &f != &kFormFields[0] && (&f)[-1].control == f.control;
}
}  // namespace

namespace {
// Where the first `prefix` bytes of a control's CP932 text end, in the widget's characters
// (a multi-line edit holds each CR LF as one LF).
int WidgetPosition(std::string_view prefix) {
    QString shown = ToWidgetLineBreaks(FromCp932(prefix));
    if (shown.endsWith(QLatin1Char('\r'))) shown.chop(1);  // a line break cut after its CR
    return static_cast<int>(shown.size());
}

int WidgetLength(const QWidget* control) {
    auto* multiLine = qobject_cast<const QPlainTextEdit*>(control);
    return static_cast<int>(multiLine ? multiLine->toPlainText().size()
                                      : WidgetText(control).size());
}
}  // namespace

bool CFormDlg::ControlsToRecord(UnstorableText* failure) {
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
                failure->length = static_cast<int>(failure->character.size());
            }
            return false;
        }
        if (bytes->size() > TextLimit(f)) {
            if (failure) {
                failure->control = control;
                failure->field = QString::fromUtf8(f.label);
                failure->limit = TextLimit(f);
                failure->size = bytes->size();
                failure->position = WidgetPosition(Cp932Prefix(*bytes, TextLimit(f)));
                failure->length = WidgetLength(control) - failure->position;
            }
            return false;
        }
        texts[i] = std::move(*bytes);
    }

    // The version the template gives, byte for byte: the label holds it only as Unicode.
    document_.StampVersion();
    FormRecord& record = document_.record();
    for (size_t i = 0; i < fields.size(); ++i) {
        const FormField& f = fields[i];
        QWidget* control = item(f.control);
        if (f.kind == FieldKind::Kind) {
            SetInt(record, f,
                   static_cast<int32_t>(newKindRadio_->isChecked() ? FormKind::New
                                                                   : FormKind::Change));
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
            StoreText(FieldBytes(record, f), f.width, entry);
        } else {
            StoreText(FieldBytes(record, f), f.width, texts[i]);
        }
    }
    return true;
}

void CFormDlg::RecordToControls() {
    Quietly([this] {
        const FormRecord& record = document_.record();
        const auto fields = FormFields();
        for (size_t i = 0; i < fields.size(); ++i) {
            const FormField& f = fields[i];
            QWidget* control = item(f.control);
            if (f.kind == FieldKind::Kind) {
                if (IsNewRegistration(static_cast<FormKind>(IntOf(record, f))))
                    newKindRadio_->setChecked(true);
                else
                    changeKindRadio_->setChecked(true);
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
    if (quiet_ == 0) document_.SetModified();
    UpdateTitle();
}

void CFormDlg::OnKindClicked() {
    EnableFields(1);
    document_.SetModified();
    UpdateTitle();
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

bool CFormDlg::AskSaveChanges() {
    NoteTypingInFocusedField();
    if (!document_.modified()) return true;
    const std::string& path = document_.path();
    const QString text = path.empty()
                             ? QStringLiteral("新規申請ﾌｫｰﾑへの変更を保存しますか？")
                             : QStringLiteral("%1への変更を保存しますか？").arg(ShownPath(path));
    // The dialog's own caption: the title now also names the file.
    switch (CurrentSeams().ShowMessageBox(this, text, QString::fromUtf8(dialogTemplate().caption),
                                          MessageIcon::Warning, MessageButtons::YesNoCancel)) {
        case MessageResult::Yes:
            // Nothing can be saved without a form; otherwise the edits must reach a file
            // before they may be dropped.
            return document_.state() == DocState::None || SaveForm();
        case MessageResult::No:
            return true;
        default:
            return false;
    }
}

void CFormDlg::OnNewForm() {
    if (!AskSaveChanges()) return;
    document_.New();
    ClearFields();
    EnableFields(1);
    UpdateTitle();
    item(kFormName)->setFocus(Qt::OtherFocusReason);
}

void CFormDlg::OnOpenForm() {
    if (!AskSaveChanges()) return;
    FileDialogRequest request;
    request.filter = kFormFileFilter;
    const QString chosen = CurrentSeams().OpenFileName(this, request);
    if (chosen.isEmpty()) return;
    OpenChosen(chosen);
}

void CFormDlg::OpenFormFile(const QString& path) {
    if (!AskSaveChanges()) return;
    OpenChosen(path);
}

void CFormDlg::OpenChosen(const QString& chosen) {
    try {
        document_.Open(NativePath(chosen));
    } catch (const FileError& e) {
        ShowFileError(QStringLiteral("ﾌｧｲﾙを開けませんでした。"), ShownPath(chosen), e);
        return;
    } catch (const VersionRefused& e) {
        // The window stays exactly as it was; the box says which file and why.
        ShowErrorBox(this, QStringLiteral("ﾌｧｲﾙを開けませんでした。\n%1").arg(ShownPath(chosen)),
                     e);
        return;
    }
    UpdateTitle();
    QPointer<QWidget> focused = focusWidget();
    ClearFields();
    EnableFields(0);
    RecordToControls();
    EnableFields(1);
    // Disabling moved the focus away; a field that is open again gets it back.
    if (focused && focused->isEnabled()) Quietly([&] { focused->setFocus(Qt::OtherFocusReason); });
}

bool CFormDlg::GatherForCommand() {
    UnstorableText failure;
    if (ControlsToRecord(&failure)) return true;
    // Built in Unicode: the character may have no CP932 form.
    const QString text =
        failure.character.isEmpty()
            ? QStringLiteral(
                  "「%1」に入るのは %2 バイトまでです（Shift_JIS で数え、全角文字は "
                  "2 バイト）。\n今は %3 バイトあります。短くしてください。")
                  .arg(failure.field)
                  .arg(failure.limit)
                  .arg(failure.size)
            : QStringLiteral(
                  "「%1」に Shift_JIS で表せない文字「%2」(%3)が含まれています。\n"
                  "別の文字に置き換えてください。")
                  .arg(failure.field, failure.character, CodePoints(failure.character));
    CurrentSeams().ShowMessageBox(this, text, FromCp932(ErrorCaption()), MessageIcon::Warning,
                                  MessageButtons::Ok);
    setAttribute(Qt::WA_KeyboardFocusChange);
    failure.control->setFocus(Qt::OtherFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(failure.control)) {
        line->setSelection(failure.position, failure.length);
    } else if (auto* multiLine = qobject_cast<QPlainTextEdit*>(failure.control)) {
        QTextCursor cursor = multiLine->textCursor();
        cursor.setPosition(failure.position);
        cursor.setPosition(failure.position + failure.length, QTextCursor::KeepAnchor);
        multiLine->setTextCursor(cursor);
    }
    return false;
}

void CFormDlg::ShowFileError(const QString& what, const QString& path, const FileError& e) {
    ShowErrorBox(this, what + '\n' + path, e);
}

template <class F>
bool CFormDlg::Written(const QString& path, F write) {
    try {
        return write();
    } catch (const FileError& e) {
        ShowFileError(QStringLiteral("ﾌｧｲﾙを保存できませんでした。"), ShownPath(path), e);
        return false;
    }
}

bool CFormDlg::SaveForm() {
    if (document_.state() == DocState::None) return false;
    if (document_.path().empty()) return SaveFormAs();
    if (!GatherForCommand()) return false;
    const QString path = QFile::decodeName(QByteArray::fromStdString(document_.path()));
    const bool written = Written(path, [this] { return document_.Save(); });
    if (written) RememberFocusedText();
    return written;
}

bool CFormDlg::SaveFormAs() {
    if (document_.state() == DocState::None) return false;
    // Before the dialog: a form that cannot be stored is not worth choosing a name for.
    if (!GatherForCommand()) return false;
    FileDialogRequest request;
    request.filter = kFormFileFilter;
    request.defaultExtension = QStringLiteral("zrg");
    request.initialName = QFile::decodeName(QByteArray::fromStdString(document_.path()));
    request.overwritePrompt = true;
    const QString chosen = CurrentSeams().SaveFileName(this, request);
    if (chosen.isEmpty()) return false;
    const bool written = Written(chosen, [&] { return document_.SaveAs(NativePath(chosen)); });
    if (written) RememberFocusedText();
    return written;
}

void CFormDlg::OnSaveForm() {
    SaveForm();
    UpdateTitle();
}

void CFormDlg::OnSaveFormAs() {
    SaveFormAs();
    UpdateTitle();
}

void CFormDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (!DraggedFormFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CFormDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (!DraggedFormFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CFormDlg::dropEvent(QDropEvent* event) {
    const QString path = DraggedFormFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // After the drop has ended: the save prompt must not hold the other program's drag.
    QTimer::singleShot(0, this, [this, path] { OpenFormFile(path); });
}

bool CFormDlg::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::FocusIn:
            // Back from a popup (a menu, a drop-down list) the field has not been left: its
            // typing is still to be noticed.
            if (IsFieldControl(watched) &&
                static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                RememberFocusedText();
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (DraggedFormFile(drop->mimeData()).isEmpty()) break;
            if (event->type() == QEvent::Drop)
                dropEvent(drop);
            else
                drop->acceptProposedAction();
            return true;
        }
        default:
            break;
    }
    return CTemplateDialog::eventFilter(watched, event);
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
    CMailSettingsDlg dialog(this);
    dialog.iniPath = iniPath_;
    dialog.exec();
}

void CFormDlg::OnConvert() {
    if (document_.state() == DocState::None) return;
    if (formTemplate_.lines.empty()) {
        // Without the service's layout the text would be empty, and an empty text is no
        // submission.
        CurrentSeams().ShowMessageBox(
            this,
            QStringLiteral("ﾃﾝﾌﾟﾚｰﾄ(form_au.def)がないため、変換できません。\n"
                           "Zovaroが公開しているform_au.defを、ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定... で"
                           "指定してください。"),
            FromCp932(ErrorCaption()), MessageIcon::Warning, MessageButtons::Ok);
        return;
    }
    if (!GatherForCommand()) return;
    const FormRecord& record = document_.record();
    std::string messages;
    const ValidationCode code = ValidateForm(record, messages);
    if (code != 0) {
        ShowMessage(this, messages, ErrorCaption(), MessageIcon::Warning);
        if (QWidget* control = item(FocusControlFor(code))) {
            // The focus frame is drawn, as after Tab, so that the person sees where to look.
            setAttribute(Qt::WA_KeyboardFocusChange);
            control->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    BuildSubmission(formTemplate_.lines, record, submissionLines_);
    RunConfirmation(submissionLines_, std::string(TextOf(record.mail1)), record.kind);
}

void CFormDlg::RunConfirmation(const SubmissionLines& lines, const std::string& senderAddress,
                               FormKind kind) {
    CConfirmDlg confirm(lines);
    confirm.senderAddress = senderAddress;
    confirm.kind = kind;
    confirm.iniPath = iniPath_;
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
