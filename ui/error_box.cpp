#include "ui/error_box.h"

#include <QCoreApplication>

#include "form/form_document.h"
#include "form/form_file.h"
#include "mail/mail_failure.h"
#include "platform/file_error.h"
#include "ui/desktop_prompts.h"
#include "ui/widget_text.h"

namespace quendal {

QString ErrorDetail(const std::exception& error) {
    if (const auto* file = dynamic_cast<const FileError*>(&error)) {
        return QString::fromUtf8(file->reason());
    }
    if (dynamic_cast<const NotAFormFile*>(&error)) {
        return QCoreApplication::translate("ErrorBox",
                                           "空のﾌｧｲﾙです。申請ﾌｫｰﾑのﾌｧｲﾙではありません。");
    }
    if (const auto* refused = dynamic_cast<const VersionRefused*>(&error)) {
        return FromCp932(refused->Message());
    }
    // UTF-8 throughout: a server's words may hold U+FFFD, which CP932 cannot.
    if (const auto* mail = dynamic_cast<const MailException*>(&error)) {
        return QString::fromStdString(MailFailureText(*mail));
    }
    return QString::fromUtf8(error.what());
}

void ShowWarning(QWidget* owner, const QString& text, const QString& caption) {
    CurrentPrompts().ShowMessageBox(
        owner, text,
        caption.isEmpty() ? QCoreApplication::translate("ErrorBox", "ｴﾗｰﾒｯｾｰｼﾞ") : caption,
        MessageIcon::Warning, MessageButtons::Ok);
}

void ShowErrorBox(QWidget* owner, const QString& headline, const std::exception& error) {
    const QString detail = ErrorDetail(error);
    // An empty headline leaves the detail alone, with no blank first line.
    ShowWarning(owner, headline.isEmpty() ? detail : headline + '\n' + detail);
}

}  // namespace quendal
