#include "ui/form_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <string>

#include "form/convert.h"
#include "form/form_file.h"
#include "form/template_search.h"
#include "form/template_source.h"
#include "form/validation.h"
#include "mail/sent_record.h"
#include "ui/about_dialog.h"
#include "ui/app_resources.h"
#include "ui/busy_cursor.h"
#include "ui/confirm_dialog.h"
#include "ui/desktop_prompts.h"
#include "ui/error_box.h"
#include "ui/help_dialog.h"
#include "ui/mail_settings_dialog.h"
#include "ui/native_path.h"
#include "ui/sent_history_dialog.h"
#include "ui/widget_text.h"

namespace quendal {

FormWindow::FormWindow(SettingsFile settings, QWidget* parent)
    : QMainWindow(parent), settingsFile_(std::move(settings)) {
    buildForm();
    createMenus();
    connectFields();
    connectAutosave();
    nameFields();
    setWindowIcon(AppIcon());
    setAcceptDrops(true);
    // The comment's text is drawn by an inner widget, which a drop reaches first.
    static_cast<QPlainTextEdit*>(fieldWidget(Field::Comment))->viewport()->installEventFilter(this);

    auto* prefectures = static_cast<QComboBox*>(fieldWidget(Field::Prefecture));
    for (const std::string& entry : kPrefectures) prefectures->addItem(FromCp932(entry));
    clearFields();
    enableFields(false);
    updateTitle();
}

// Only a window that ends in order gets here; a crash or a kill leaves the autosave behind.
FormWindow::~FormWindow() { dropAutosave(); }

QString FormWindow::caption() { return tr("Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"); }

void FormWindow::showEvent(QShowEvent* event) {
    if (!started_) {
        started_ = true;
        // The focus frame is drawn from the start, also after a click, not only once Tab has
        // been pressed.
        setAttribute(Qt::WA_KeyboardFocusChange);
        // Searched as the window comes up, from the folder the program then runs in.
        {
            BusyCursor busy;
            loadTemplate();
        }
        fitToScreen();
        // Once the window stands, so that the box has it behind it.
        if (!tooLargeAtStart_.empty()) {
            QTimer::singleShot(0, this, [this] { tellTemplateTooLarge(tooLargeAtStart_, true); });
        } else if (formTemplate_.lines.empty()) {
            QTimer::singleShot(0, this, &FormWindow::tellNoTemplate);
        }
    }
    QMainWindow::showEvent(event);
    // Asked too early, the window system answers "no frame" and that answer sticks until the
    // window is configured again.
    if (!frameKnown_) QTimer::singleShot(100, this, [this] { awaitFrame(20); });
}

void FormWindow::updateTitle() {
    if (document_.state() == DocState::None) {
        setWindowTitle(caption());
        setWindowModified(false);
        return;
    }
    const QString name = document_.path().empty()
                             ? tr("新規申請ﾌｫｰﾑ")
                             : QFileInfo(FromNative(document_.path())).fileName();
    setWindowTitle(QStringLiteral("%1[*] - %2").arg(name, caption()));
    setWindowModified(document_.modified());
}

void FormWindow::closeEvent(QCloseEvent* event) {
    if (askSaveChanges())
        event->accept();
    else
        event->ignore();
}

void FormWindow::showMailSettings() {
    MailSettingsDialog dialog(settingsFile_, this);
    RunDialog(dialog);
}

void FormWindow::focusField(Field field) {
    // The focus frame is drawn, as after Tab, so that the person sees where to look.
    setAttribute(Qt::WA_KeyboardFocusChange);
    fieldWidget(field)->setFocus(Qt::OtherFocusReason);
}

void FormWindow::convert() {
    if (document_.state() == DocState::None) return;
    ConvertResult result;
    // Said before the fields are read: without a template there is nothing to check them for.
    if (formTemplate_.lines.empty()) {
        result.refusal = ConvertRefusal::NoTemplate;
    } else {
        if (!gatherForCommand()) return;
        // The window's form is always of the current version: Open refuses any other.
        result = Convert(document_.record(), document_.currentVersion(), formTemplate_,
                         submissionLines_);
    }
    switch (result.refusal) {
        case ConvertRefusal::None:
            runConfirmation(
                submissionLines_,
                MakeSubmissionMail(document_.record(), JoinLines(submissionLines_, "\r\n")));
            return;
        case ConvertRefusal::NoTemplate:
            // Without the service's layout the text would be empty, and an empty text is no
            // submission.
            ShowWarning(this, tr("ﾃﾝﾌﾟﾚｰﾄ(form_au.def)がないため、変換できません。\n"
                                 "Zovaroが公開しているform_au.defを、ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定... "
                                 "で指定してください。"));
            return;
        case ConvertRefusal::NoHeader:
            // Only the template's own lines would go out, nothing of the form.
            ShowWarning(this, tr("ﾃﾝﾌﾟﾚｰﾄ %1 には申請ﾌｫｰﾑの見出し([お名前] など)が"
                                 "ひとつもないため、変換できません。\n"
                                 "Zovaroが公開しているform_au.defを、ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定... "
                                 "で指定してください。")
                                  .arg(ShownPath(formTemplate_.path)));
            return;
        case ConvertRefusal::Version:
            ShowWarning(this, FromCp932(VersionMismatchMessage(result.templateVersion,
                                                               result.formVersion)));
            return;
        case ConvertRefusal::ControlCharacter:
            return;  // gatherForCommand refused it already, with its own box
        case ConvertRefusal::Invalid:
            ShowWarning(this, FromCp932(result.messages));
            if (const std::optional<Field> mend = FieldToMend(result.rule)) focusField(*mend);
            return;
    }
}

void FormWindow::runConfirmation(const SubmissionLines& lines, SubmissionMail mail) {
    ConfirmOptions options;
    options.formPath = document_.path();
    options.sentFolder = SentFolder(UserDataFolder(TemplatePlaces::FromEnvironment()));
    ConfirmDialog confirm(lines, std::move(mail), settingsFile_, options);
    RunDialog(confirm);
}

void FormWindow::showSentHistory() {
    SentHistoryDialog history(SentFolder(UserDataFolder(TemplatePlaces::FromEnvironment())), this);
    RunDialog(history);
}

void FormWindow::showAbout() {
    AboutDialog about;
    RunDialog(about);
}

HelpDialog* FormWindow::helpWindow() const { return help_.data(); }

void FormWindow::showHelp() {
    if (!help_) help_ = new HelpDialog(this);
    help_->showContents();
}

}  // namespace quendal
