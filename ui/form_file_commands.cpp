// The form window's file commands: the save prompt, New, Open, Save and Save As.
#include <QFileInfo>
#include <QPointer>

#include "form/form_file.h"
#include "platform/atomic_file.h"
#include "platform/file_error.h"
#include "ui/desktop_prompts.h"
#include "ui/error_box.h"
#include "ui/form_dlg.h"
#include "ui/native_path.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

const QString kFormFileFilter = QStringLiteral("申請ﾌｫｰﾑのﾌｧｲﾙ(*.zrg)|*.zrg|全てのﾌｧｲﾙ(*.*)|*.*|");

}  // namespace

bool CFormDlg::AskSaveChanges() {
    if (!document_.modified()) {
        DropAutosave();
        return true;
    }
    const std::string& path = document_.path();
    const QString text = path.empty()
                             ? QStringLiteral("新規申請ﾌｫｰﾑへの変更を保存しますか？")
                             : QStringLiteral("%1への変更を保存しますか？").arg(ShownPath(path));
    // The dialog's own caption: the title now also names the file.
    switch (CurrentPrompts().ShowMessageBox(this, text, QString::fromUtf8(dialogTemplate().caption),
                                            MessageIcon::Warning, MessageButtons::YesNoCancel)) {
        case MessageResult::Yes:
            // Nothing can be saved without a form; otherwise the edits must reach a file
            // before they may be dropped.
            return document_.state() == DocState::None || SaveForm();
        case MessageResult::No:
            // Given up: nothing to offer back at the next start.
            DropAutosave();
            return true;
        default:
            return false;
    }
}

void CFormDlg::OnNewForm() {
    if (!AskSaveChanges()) return;
    document_.New();
    ClearFields();
    EnableFields(true);
    TakeBaseline();
    UpdateTitle();
    item(kFormName)->setFocus(Qt::OtherFocusReason);
}

void CFormDlg::OnOpenForm() {
    if (!AskSaveChanges()) return;
    FileDialogRequest request;
    request.filter = kFormFileFilter;
    request.folder = StartFolder(document_.path());
    const QString chosen = CurrentPrompts().OpenFileName(this, request);
    if (chosen.isEmpty()) return;
    OpenChosen(NativePath(chosen));
}

void CFormDlg::OpenFormFile(const QString& path) { OpenNativeFormFile(NativePath(path)); }

void CFormDlg::OpenNativeFormFile(const std::string& nativePath) {
    if (!AskSaveChanges()) return;
    OpenChosen(nativePath);
}

void CFormDlg::OpenChosen(const std::string& chosen) {
    // A save of this file was killed while it wrote in place: what it kept is offered first.
    const std::string kept = FindUnfinishedWrite(chosen);
    const bool takeKept =
        !kept.empty() &&
        CurrentPrompts().ShowMessageBox(
            this,
            QStringLiteral("%1\nこのﾌｧｲﾙの前回の保存は途中で終わっています。保存前の内容が残ってい"
                           "ます：\n%2\n\n"
                           "保存前の内容を開きますか？\n(いいえ：ﾌｧｲﾙを今のまま開きます。"
                           "保存前の内容は、このﾌｧｲﾙを次に保存するまで残ります。)")
                .arg(ShownPath(chosen), ShownPath(kept)),
            QString::fromUtf8(dialogTemplate().caption), MessageIcon::Warning,
            MessageButtons::YesNo) == MessageResult::Yes;
    try {
        if (takeKept) {
            document_.OpenKeptCopy(chosen, kept);
        } else {
            document_.Open(chosen);
        }
    } catch (const FileError& e) {
        ShowFileError(QStringLiteral("ﾌｧｲﾙを開けませんでした。"), ShownPath(chosen), e);
        return;
    } catch (const NotAFormFile& e) {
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
    EnableFields(false);
    RecordToControls();
    EnableFields(true);
    TakeBaseline();
    // Disabling moved the focus away; a field that is open again gets it back.
    if (focused && focused->isEnabled()) Quietly([&] { focused->setFocus(Qt::OtherFocusReason); });
    // Over the form as read, so that the person sees what came of it.
    if (document_.openedFileSize() != kFormFileSize)
        TellOtherSize(chosen, document_.openedFileSize());
}

void CFormDlg::TellOtherSize(const std::string& path, size_t size) {
    const QString text =
        QStringLiteral(
            "%1\nは %2 バイトのﾌｧｲﾙです。申請ﾌｫｰﾑのﾌｧｲﾙは %3 バイトです。\n%4\n"
            "内容を確かめてから保存してください。")
            .arg(ShownPath(path))
            .arg(size)
            .arg(kFormFileSize)
            .arg(size < kFormFileSize
                     ? QStringLiteral("足りない部分は空として読みました。")
                     : QStringLiteral("%1 バイトより後ろは読みませんでした。").arg(kFormFileSize));
    ShowWarning(this, text, QString::fromUtf8(dialogTemplate().caption));
}

void CFormDlg::ShowFileError(const QString& what, const QString& path, const std::exception& e) {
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
    const QString path = FromNative(document_.path());
    // Another program saved the file since it was read or written here: its work is not
    // replaced unasked.
    if (document_.ChangedOnDisk() &&
        CurrentPrompts().ShowMessageBox(
            this,
            QStringLiteral("%1\nこのﾌｧｲﾙは、開いた後か保存した後にほかで変更されています。\n"
                           "上書きしますか？")
                .arg(ShownPath(path)),
            QString::fromUtf8(dialogTemplate().caption), MessageIcon::Warning,
            MessageButtons::OverwriteOrNot) != MessageResult::Yes)
        return false;
    const bool written = Written(path, [this] { return document_.Save(); });
    if (written) {
        TakeBaseline();
        DropAutosave();
    }
    return written;
}

bool CFormDlg::SaveFormAs() {
    if (document_.state() == DocState::None) return false;
    // Before the dialog: a form that cannot be stored is not worth choosing a name for.
    if (!GatherForCommand()) return false;
    FileDialogRequest request;
    request.filter = kFormFileFilter;
    request.defaultExtension = QStringLiteral("zrg");
    request.folder = StartFolder(document_.path());
    if (!document_.path().empty()) {
        request.initialName = QFileInfo(FromNative(document_.path())).fileName();
    } else if (const QString name = FileNameFrom(FromCp932(TextOf(document_.record().name)));
               !name.isEmpty()) {
        request.initialName = name + QStringLiteral(".zrg");
    }
    request.overwritePrompt = true;
    const QString chosen = CurrentPrompts().SaveFileName(this, request);
    if (chosen.isEmpty()) return false;
    const bool written = Written(chosen, [&] { return document_.SaveAs(NativePath(chosen)); });
    if (written) {
        TakeBaseline();
        DropAutosave();
    }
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

}  // namespace quendal
