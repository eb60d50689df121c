// The form window's file commands: the save prompt, New, Open, Save and Save As.
#include <QFileInfo>
#include <QPointer>

#include "form/form_file.h"
#include "platform/atomic_file.h"
#include "platform/file_error.h"
#include "ui/desktop_prompts.h"
#include "ui/error_box.h"
#include "ui/form_window.h"
#include "ui/native_path.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

QString FormFileFilter() { return FormWindow::tr("申請ﾌｫｰﾑのﾌｧｲﾙ (*.zrg);;全てのﾌｧｲﾙ (*)"); }

}  // namespace

bool FormWindow::askSaveChanges() {
    if (!document_.modified()) {
        dropAutosave();
        return true;
    }
    const std::string& path = document_.path();
    const QString text = path.empty() ? tr("新規申請ﾌｫｰﾑへの変更を保存しますか？")
                                      : tr("%1への変更を保存しますか？").arg(ShownPath(path));
    // The dialog's own caption: the title now also names the file.
    switch (CurrentPrompts().ShowMessageBox(this, text, caption(), MessageIcon::Warning,
                                            MessageButtons::YesNoCancel)) {
        case MessageResult::Yes:
            // Nothing can be saved without a form; otherwise the edits must reach a file
            // before they may be dropped.
            return document_.state() == DocState::None || writeForm();
        case MessageResult::No:
            // Given up: nothing to offer back at the next start.
            dropAutosave();
            return true;
        default:
            return false;
    }
}

void FormWindow::newForm() {
    if (!askSaveChanges()) return;
    document_.New();
    clearFields();
    enableFields(true);
    takeBaseline();
    updateTitle();
    fieldWidget(Field::Name)->setFocus(Qt::OtherFocusReason);
}

void FormWindow::openForm() {
    if (!askSaveChanges()) return;
    FileDialogRequest request;
    request.filter = FormFileFilter();
    request.folder = StartFolder(document_.path());
    const QString chosen = CurrentPrompts().OpenFileName(this, request);
    if (chosen.isEmpty()) return;
    openChosen(NativePath(chosen));
}

void FormWindow::openFormFile(const QString& path) { openNativeFormFile(NativePath(path)); }

void FormWindow::openNativeFormFile(const std::string& nativePath) {
    if (!askSaveChanges()) return;
    openChosen(nativePath);
}

void FormWindow::openChosen(const std::string& chosen) {
    // A save of this file was killed while it wrote in place: what it kept is offered first.
    const std::string kept = FindUnfinishedWrite(chosen);
    const bool takeKept =
        !kept.empty() &&
        CurrentPrompts().ShowMessageBox(
            this,
            tr("%1\nこのﾌｧｲﾙの前回の保存は途中で終わっています。保存前の内容が残ってい"
               "ます：\n%2\n\n"
               "保存前の内容を開きますか？\n(いいえ：ﾌｧｲﾙを今のまま開きます。"
               "保存前の内容は、このﾌｧｲﾙを次に保存するまで残ります。)")
                .arg(ShownPath(chosen), ShownPath(kept)),
            caption(), MessageIcon::Warning, MessageButtons::YesNo) == MessageResult::Yes;
    try {
        if (takeKept) {
            document_.OpenKeptCopy(chosen, kept);
        } else {
            document_.Open(chosen);
        }
    } catch (const FileError& e) {
        showFileError(tr("ﾌｧｲﾙを開けませんでした。"), ShownPath(chosen), e);
        return;
    } catch (const NotAFormFile& e) {
        showFileError(tr("ﾌｧｲﾙを開けませんでした。"), ShownPath(chosen), e);
        return;
    } catch (const VersionRefused& e) {
        // The window stays exactly as it was; the box says which file and why. Without a
        // template there is no version to compare with: that is what is wrong.
        if (formTemplate_.lines.empty()) {
            ShowWarning(this,
                        tr("ﾌｧｲﾙを開けませんでした。\n%1\n\n"
                           "Zovaroのﾃﾝﾌﾟﾚｰﾄ(form_au.def)が見つからないため、"
                           "このﾌｧｲﾙの版を確かめられません。次の場所を探しました:")
                                .arg(ShownPath(chosen)) +
                            templatePlacesText() +
                            tr("\n\nﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定... で指定してください。"),
                        caption());
            return;
        }
        ShowErrorBox(this, tr("ﾌｧｲﾙを開けませんでした。\n%1").arg(ShownPath(chosen)), e);
        return;
    }
    updateTitle();
    QPointer<QWidget> focused = focusWidget();
    clearFields();
    enableFields(false);
    recordToFields();
    enableFields(true);
    takeBaseline();
    // Disabling moved the focus away; a field that is open again gets it back.
    if (focused && focused->isEnabled()) quietly([&] { focused->setFocus(Qt::OtherFocusReason); });
    // Over the form as read, so that the person sees what came of it.
    if (document_.openedFileSize() != kFormFileSize)
        tellOtherSize(chosen, document_.openedFileSize());
}

void FormWindow::tellOtherSize(const std::string& path, size_t size) {
    const QString text =
        tr("%1\nは %2 バイトのﾌｧｲﾙです。申請ﾌｫｰﾑのﾌｧｲﾙは %3 バイトです。\n%4\n"
           "内容を確かめてから保存してください。")
            .arg(ShownPath(path))
            .arg(size)
            .arg(kFormFileSize)
            .arg(size < kFormFileSize
                     ? tr("足りない部分は空として読みました。")
                     : tr("%1 バイトより後ろは読みませんでした。").arg(kFormFileSize));
    ShowWarning(this, text, caption());
}

void FormWindow::showFileError(const QString& what, const QString& path, const std::exception& e) {
    ShowErrorBox(this, what + '\n' + path, e);
}

template <class F>
bool FormWindow::writeOrTell(const QString& path, F write) {
    try {
        return write();
    } catch (const FileError& e) {
        showFileError(tr("ﾌｧｲﾙを保存できませんでした。"), ShownPath(path), e);
        return false;
    }
}

bool FormWindow::writeForm() {
    if (document_.state() == DocState::None) return false;
    if (document_.path().empty()) return writeFormAs();
    if (!gatherForCommand()) return false;
    const QString path = FromNative(document_.path());
    // Another program saved the file since it was read or written here: its work is not
    // replaced unasked.
    if (document_.ChangedOnDisk() &&
        CurrentPrompts().ShowMessageBox(
            this,
            tr("%1\nこのﾌｧｲﾙは、開いた後か保存した後にほかで変更されています。\n"
               "上書きしますか？")
                .arg(ShownPath(path)),
            caption(), MessageIcon::Warning, MessageButtons::OverwriteOrNot) != MessageResult::Yes)
        return false;
    const bool written = writeOrTell(path, [this] { return document_.Save(); });
    if (written) {
        takeBaseline();
        dropAutosave();
    }
    return written;
}

bool FormWindow::writeFormAs() {
    if (document_.state() == DocState::None) return false;
    // Before the dialog: a form that cannot be stored is not worth choosing a name for.
    if (!gatherForCommand()) return false;
    FileDialogRequest request;
    request.filter = FormFileFilter();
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
    const bool written = writeOrTell(chosen, [&] { return document_.SaveAs(NativePath(chosen)); });
    if (written) {
        takeBaseline();
        dropAutosave();
    }
    return written;
}

void FormWindow::saveForm() {
    writeForm();
    updateTitle();
}

void FormWindow::saveFormAs() {
    writeFormAs();
    updateTitle();
}

}  // namespace quendal
