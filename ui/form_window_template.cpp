// The form window's template: the one in use shown by its version, the box when there is none,
// and ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定....
#include <QLabel>
#include <utility>

#include "form/template_search.h"
#include "form/template_source.h"
#include "platform/file_error.h"
#include "ui/desktop_prompts.h"
#include "ui/error_box.h"
#include "ui/form_window.h"
#include "ui/native_path.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

// The installed sample too, which a person trying the program picks first.
QString TemplateFilter() { return FormWindow::tr("ﾃﾝﾌﾟﾚｰﾄ (*.def *.def.sample);;全てのﾌｧｲﾙ (*)"); }

}  // namespace

QString FormWindow::templatePlacesText() {
    QString text;
    for (const std::string& place : TemplateCandidates(TemplatePlaces::FromEnvironment()))
        text += QStringLiteral("\n・%1").arg(ShownPath(place));
    return text;
}

void FormWindow::loadTemplate() {
    try {
        formTemplate_.Load();
    } catch (const TemplateTooLarge& e) {
        tooLargeAtStart_ = e.path();
    }
    showTemplate();
}

void FormWindow::showTemplate() {
    document_.SetCurrentVersion(formTemplate_.versionText);
    versionLabel_->setText(FromCp932(formTemplate_.versionText));
    versionLabel_->setToolTip(formTemplate_.lines.empty()
                                  ? tr("ﾃﾝﾌﾟﾚｰﾄ(form_au.def)がありません。")
                                  : tr("ﾃﾝﾌﾟﾚｰﾄ: %1").arg(ShownPath(formTemplate_.path)));
}

void FormWindow::tellNoTemplate() {
    QString text =
        tr("Zovaroのﾃﾝﾌﾟﾚｰﾄ(form_au.def)が見つかりません。\n"
           "ﾃﾝﾌﾟﾚｰﾄがないうちは、申請ﾌｫｰﾑを変換・送信できません。\n\n"
           "Zovaroが公開しているform_au.defを、ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定... で指定してください。\n"
           "次の場所に置いても、次の起動から使われます(先に見つかったものが使われます)。\n");
    text += templatePlacesText();
    CurrentPrompts().ShowMessageBox(this, text, caption(), MessageIcon::Information,
                                    MessageButtons::Ok);
}

void FormWindow::tellTemplateTooLarge(const std::string& path, bool atStart) {
    QString text = tr("ﾃﾝﾌﾟﾚｰﾄ %1 は16MBを超えているため、読み込めません。\n").arg(ShownPath(path));
    if (atStart) text += tr("ﾃﾝﾌﾟﾚｰﾄがないうちは、申請ﾌｫｰﾑを変換・送信できません。\n");
    text += tr("Zovaroが公開しているform_au.defを、ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定... で指定してください。");
    ShowWarning(this, text);
}

void FormWindow::pickTemplate() {
    FileDialogRequest request;
    request.filter = TemplateFilter();
    const QString chosen = CurrentPrompts().OpenFileName(this, request);
    if (chosen.isEmpty()) return;
    std::string installed;
    try {
        installed = InstallUserTemplate(NativePath(chosen));
    } catch (const TemplateTooLarge& e) {
        tellTemplateTooLarge(e.path(), false);
        return;
    } catch (const FileError& e) {
        showFileError(tr("ﾃﾝﾌﾟﾚｰﾄを指定できませんでした。"), ShownPath(chosen), e);
        return;
    }
    FormTemplate picked;
    bool read = true;
    try {
        picked.LoadFrom(installed);
    } catch (const FileError&) {
        read = false;
    } catch (const TemplateTooLarge&) {
        read = false;  // grown past the limit since it was copied
    }
    if (!read || picked.lines.empty()) {
        showFileError(tr("ﾃﾝﾌﾟﾚｰﾄを読めませんでした。"), ShownPath(installed),
                      FileError(FileError::Action::Read, installed, "cannot be read"));
        return;
    }
    formTemplate_ = std::move(picked);
    showTemplate();
    CurrentPrompts().ShowMessageBox(
        this,
        tr("ﾃﾝﾌﾟﾚｰﾄ %1 (%2) を使います。")
            .arg(ShownPath(formTemplate_.path), FromCp932(formTemplate_.versionText)),
        caption(), MessageIcon::Information, MessageButtons::Ok);
}

}  // namespace quendal
