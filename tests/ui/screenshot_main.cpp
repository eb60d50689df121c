// Renders a window to a PNG: ui_screenshot OUT.png [confirm|about|mail-server|mail-settings|
// password]; the confirmation window (the default) shows the sample form.
#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "form/form_record.h"
#include "form/form_template.h"
#include "form/submission_mail.h"
#include "form/submission_text.h"
#include "mail/mail_server_setting.h"
#include "platform/cp932.h"
#include "tests/support/temp_folder.h"
#include "ui/about_dialog.h"
#include "ui/confirm_dialog.h"
#include "ui/mail_server_dialog.h"
#include "ui/mail_settings_dialog.h"
#include "ui/password_dialog.h"

namespace {

// Converts to CP932 and copies at most N - 1 bytes; strncpy fills the rest of that span with zeros
// when the text is shorter. The last byte is not written, so a text that fills the span relies on
// the field already ending in zero. The limit counts bytes, and a kanji takes two of them in
// CP932.
template <size_t N>
void Put(char (&field)[N], const char* utf8) {
    const std::string bytes = quendal::Cp932FromUtf8(utf8);
    std::strncpy(field, bytes.c_str(), N - 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr,
                     "usage: ui_screenshot OUT.png [confirm|about|mail-server|mail-settings|"
                     "password]\n");
        return 2;
    }
    QApplication app(argc, argv);
    using namespace quendal;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const std::string which = argc == 3 ? argv[2] : "confirm";
    if (which != "confirm") {
        std::unique_ptr<QDialog> other;
        if (which == "about")
            other = std::make_unique<AboutDialog>();
        else if (which == "mail-server")
            other = std::make_unique<MailServerDialog>(SettingsFile::OfThisProgram());
        else if (which == "mail-settings")
            other = std::make_unique<MailSettingsDialog>(SettingsFile::OfThisProgram());
        else if (which == "password")
            other = std::make_unique<PasswordDialog>(
                PasswordRequest{QStringLiteral("mail.example.jp"), QStringLiteral("taro"), true});
        if (!other) {
            std::fprintf(stderr, "ui_screenshot: no window %s\n", which.c_str());
            return 2;
        }
        other->show();
        QApplication::processEvents();
        return other->grab().save(out, "PNG") ? 0 : 1;
    }

    FormTemplate form;
    try {
        form.LoadFrom(QUENDAL_SOURCE_DIR "/res/form_au.def");
    } catch (const FileError& e) {
        std::fprintf(stderr, "ui_screenshot: %s\n", e.what());
        return 1;
    }
    FormRecord record;
    record.kind = FormKind::New;
    Put(record.name, "見本 太郎");
    Put(record.nameReading, "みほん たろう");
    Put(record.handle1, "mihon");
    Put(record.mail1, "taro@example.jp");
    Put(record.url1, "https://example.jp/~mihon/");
    Put(record.comment[0], "小さな道具を作っています。\r\nよろしくお願いします。");
    Put(record.postalCode, "1000001");
    Put(record.prefecture, "東京都");
    Put(record.city, "千代田区");
    Put(record.street, "千代田1-1");
    Put(record.phone, "03-0000-0000");
    SubmissionLines lines;
    BuildSubmission(form.lines, record, lines);

    // A stored server, so that no prompt comes up and Send is enabled.
    const quendal::testing::TempFolder folder;
    const std::string ini = folder / "quendal.ini";
    WriteMailServer(ini, "mail.example.jp");

    ConfirmDialog dialog(lines, MakeSubmissionMail(record, JoinLines(lines, "\r\n")),
                         SettingsFile(ini));
    dialog.show();
    QApplication::processEvents();
    const bool saved = dialog.grab().save(out, "PNG");
    if (!saved) {
        std::fprintf(stderr, "ui_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
