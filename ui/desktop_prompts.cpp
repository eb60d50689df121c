#include "ui/desktop_prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <deque>

#include "mail/settings_file.h"
#include "platform/state_folder.h"
#include "ui/mail_server_dialog.h"
#include "ui/native_path.h"
#include "ui/password_dialog.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

// The message boxes' own texts.
QString Text(const char* source) { return QCoreApplication::translate("DesktopPrompts", source); }

// Returns the pointer by reference, so that ScopedPrompts can replace it as well as read it. Null
// means that nothing is installed.
DesktopPrompts*& Installed() {
    static DesktopPrompts* prompts = nullptr;
    return prompts;
}

struct DialogAnswer {
    const QMetaObject* kind;
    std::function<void(QDialog&)> act;
};

std::deque<DialogAnswer>& Answers() {
    static std::deque<DialogAnswer> answers;
    return answers;
}

QMessageBox::Icon QtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QFileDialog* MakeFileDialog(QWidget* owner, const FileDialogRequest& request) {
    auto* dialog = new QFileDialog(owner, request.caption);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!request.filter.isEmpty()) dialog->setNameFilter(request.filter);
    dialog->setDefaultSuffix(request.defaultExtension);
    if (!request.folder.isEmpty()) dialog->setDirectory(request.folder);
    if (!request.initialName.isEmpty()) dialog->selectFile(request.initialName);
    return dialog;
}

QString RunFileDialog(QFileDialog* dialog) {
    QString chosen;
    if (RunDialog(*dialog) == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().first();
    delete dialog;
    return chosen;
}

}  // namespace

MessageResult DesktopDialogs::ShowMessageBox(QWidget* owner, const QString& text,
                                             const QString& caption, MessageIcon icon,
                                             MessageButtons buttons) {
    QMessageBox box(QtIcon(icon), caption, text, QMessageBox::NoButton, owner);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    // The captions the user knows from the system's boxes.
    switch (buttons) {
        case MessageButtons::Ok:
            ok = box.addButton(Text("OK"), QMessageBox::AcceptRole);
            break;
        case MessageButtons::OkCancel:
            ok = box.addButton(Text("OK"), QMessageBox::AcceptRole);
            cancel = box.addButton(Text("ｷｬﾝｾﾙ"), QMessageBox::RejectRole);
            break;
        case MessageButtons::YesNo:
        case MessageButtons::YesNoDefaultNo:
            yes = box.addButton(Text("はい(&Y)"), QMessageBox::YesRole);
            no = box.addButton(Text("いいえ(&N)"), QMessageBox::NoRole);
            if (buttons == MessageButtons::YesNoDefaultNo) {
                box.setDefaultButton(no);
                box.setEscapeButton(no);
            }
            break;
        case MessageButtons::YesNoCancel:
            yes = box.addButton(Text("はい(&Y)"), QMessageBox::YesRole);
            no = box.addButton(Text("いいえ(&N)"), QMessageBox::NoRole);
            cancel = box.addButton(Text("ｷｬﾝｾﾙ"), QMessageBox::RejectRole);
            break;
        case MessageButtons::RestoreDiscard:
            yes = box.addButton(Text("復元(&R)"), QMessageBox::YesRole);
            no = box.addButton(Text("破棄(&D)"), QMessageBox::DestructiveRole);
            break;
        case MessageButtons::OverwriteOrNot:
            yes = box.addButton(Text("上書きする(&O)"), QMessageBox::YesRole);
            no = box.addButton(Text("しない(&N)"), QMessageBox::NoRole);
            // Enter or Escape pressed out of habit must not throw the other program's work away.
            box.setDefaultButton(no);
            box.setEscapeButton(no);
            break;
    }
    if (!box.defaultButton()) box.setDefaultButton(ok ? ok : yes);
    if (cancel) box.setEscapeButton(cancel);
    RunDialog(box);
    QAbstractButton* pressed = box.clickedButton();
    if (pressed && pressed == ok) return MessageResult::Ok;
    if (pressed && pressed == yes) return MessageResult::Yes;
    if (pressed && pressed == no) return MessageResult::No;
    if (!cancel && ok) return MessageResult::Ok;  // closed by the close box: the only answer
    return MessageResult::Cancel;
}

QString DesktopDialogs::SaveFileName(QWidget* owner, const FileDialogRequest& request) {
    QFileDialog* dialog = MakeFileDialog(owner, request);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The option is the negative of the request's flag: overwritePrompt true turns it off, and Qt
    // asks.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    return RunFileDialog(dialog);
}

QString DesktopDialogs::OpenFileName(QWidget* owner, const FileDialogRequest& request) {
    QFileDialog* dialog = MakeFileDialog(owner, request);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return RunFileDialog(dialog);
}

// True means that the text was handed to Qt's clipboard, not that another program has received it.
bool DesktopDialogs::SetClipboardText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(text);
    return true;
}

bool DesktopDialogs::OpenUrl(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

bool DesktopDialogs::PromptMailServer(const SettingsFile& settings, std::string& entered) {
    MailServerDialog dialog(settings);
    const bool confirmed = RunDialog(dialog) == QDialog::Accepted;
    entered = dialog.mailServer();
    return confirmed;
}

bool DesktopDialogs::PromptPassword(QWidget* owner, const PasswordRequest& request,
                                    PasswordAnswer& answer) {
    PasswordDialog dialog(request, owner);
    if (RunDialog(dialog) != QDialog::Accepted) return false;
    answer = dialog.answer();
    return true;
}

int RunDialog(QDialog& dialog) {
    std::deque<DialogAnswer>& answers = Answers();
    if (!answers.empty() && dialog.metaObject()->inherits(answers.front().kind)) {
        const DialogAnswer answer = std::move(answers.front());
        answers.pop_front();
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        answer.act(dialog);
        if (!dialog.isVisible()) return dialog.result();
    }
    return dialog.exec();
}

void AnswerNextDialog(const QMetaObject& kind, std::function<void(QDialog&)> answer) {
    Answers().push_back({&kind, std::move(answer)});
}

size_t PendingDialogAnswers() { return Answers().size(); }

void DropDialogAnswers() { Answers().clear(); }

// The pointer is looked up at each call, so a reference kept from before a ScopedPrompts would
// bypass it.
DesktopPrompts& CurrentPrompts() {
    static DesktopDialogs real;
    DesktopPrompts* prompts = Installed();
    return prompts ? *prompts : real;
}

// The old pointer is saved before the body replaces it, which lets these objects nest: with B
// installed inside A, B's end brings A back. They must end in reverse order, and `prompts` is not
// owned, so it must outlive this object.
ScopedPrompts::ScopedPrompts(DesktopPrompts& prompts) : previous_(Installed()) {
    Installed() = &prompts;
}
ScopedPrompts::~ScopedPrompts() { Installed() = previous_; }

QString StartFolder(const std::string& nativePath) {
    if (!nativePath.empty()) {
        const QString folder = QFileInfo(FromNative(nativePath)).absolutePath();
        // A folder that no longer exists falls through to the documents folder.
        if (QFileInfo(folder).isDir()) return folder;
    }
    // The desktop's own documents folder, under whatever name the user's language gives it.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return FromNative(HomeFolder());
}

// Replaces unit for unit, then trims: " a/b?.. " becomes " a_b_.. " and then "a_b_", while ".."
// leaves nothing. A tab has already become '_' when the trimming starts, so it stays.
QString FileNameFrom(const QString& text) {
    static const QString kRefused = QStringLiteral("/\\:*?\"<>|");
    QString name;
    name.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
        name += control || kRefused.contains(c) ? QChar(u'_') : c;
    }
    // A leading dot hides the file; Windows drops trailing dots and blanks.
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && (name[begin].isSpace() || name[begin] == u'.')) ++begin;
    while (end > begin && (name[end - 1].isSpace() || name[end - 1] == u'.')) --end;
    return name.mid(begin, end - begin);
}

}  // namespace quendal
