// Everything a window asks of the person or the desktop beyond its own controls goes through
// here, so that a test can answer in the person's place.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QDialog;
class QWidget;
struct QMetaObject;

namespace quendal {

class SettingsFile;

enum class MessageIcon { None, Information, Warning, Question, Error };
// RestoreDiscard: 復元 answers Yes, 破棄 No. OverwriteOrNot: 上書きする (Yes) and しない (No,
// the default), for a file changed elsewhere. YesNoDefaultNo: はい and いいえ with いいえ the
// default, for a step that is seldom meant (the same text sent again).
enum class MessageButtons {
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel,
    RestoreDiscard,
    OverwriteOrNot,
    YesNoDefaultNo,
};
enum class MessageResult { Ok, Cancel, Yes, No };

// What the password prompt shows, and what the person answered.
struct PasswordRequest {
    QString server;  // the host name
    QString user;
    bool offerSave = false;  // the keyring answered: "ﾊﾟｽﾜｰﾄﾞを保存する" is offered
};
struct PasswordAnswer {
    QString password;
    bool save = false;
};

struct FileDialogRequest {
    QString caption;  // empty: the toolkit's own
    QString filter;   // as QFileDialog takes it: "テキスト (*.txt);;…", the first selected
    QString defaultExtension;      // without the dot; appended to a name typed without one
    QString folder;                // where the dialog starts; empty: the toolkit's choice
    QString initialName;           // a file name (in `folder`) or a full path; may be empty
    bool overwritePrompt = false;  // save: ask before replacing an existing file
};

class DesktopPrompts {
  public:
    virtual ~DesktopPrompts() = default;

    virtual MessageResult ShowMessageBox(QWidget* owner, const QString& text,
                                         const QString& caption, MessageIcon icon,
                                         MessageButtons buttons) = 0;
    // The chosen full path; empty when cancelled.
    virtual QString SaveFileName(QWidget* owner, const FileDialogRequest& request) = 0;
    virtual QString OpenFileName(QWidget* owner, const FileDialogRequest& request) = 0;
    // False when the clipboard did not take the text.
    virtual bool SetClipboardText(const QString& text) = 0;
    // False when no handler took the URL.
    virtual bool OpenUrl(const QString& url) = 0;
    // The mail-server prompt: true when confirmed with OK, with the text entered (CP932).
    // Its button to the mail settings keeps them in `settings`.
    virtual bool PromptMailServer(const SettingsFile& settings, std::string& entered) = 0;
    // The password prompt: true when confirmed with OK.
    virtual bool PromptPassword(QWidget* owner, const PasswordRequest& request,
                                PasswordAnswer& answer) = 0;
};

// The real widgets and desktop services.
class DesktopDialogs : public DesktopPrompts {
  public:
    MessageResult ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                 MessageIcon icon, MessageButtons buttons) override;
    QString SaveFileName(QWidget* owner, const FileDialogRequest& request) override;
    QString OpenFileName(QWidget* owner, const FileDialogRequest& request) override;
    bool SetClipboardText(const QString& text) override;
    bool OpenUrl(const QString& url) override;
    bool PromptMailServer(const SettingsFile& settings, std::string& entered) override;
    bool PromptPassword(QWidget* owner, const PasswordRequest& request,
                        PasswordAnswer& answer) override;
};

// Runs `dialog` to its end and gives its result. Every window the program waits on (its own
// prompts, the confirmation window, the 送信中… window, the system's message boxes and file
// dialogs) is run here, so that a test can answer it in the person's place.
int RunDialog(QDialog& dialog);

// For tests: the next window of class `kind` (or one derived from it) that RunDialog runs is
// shown, modal as it would be, and handed to `answer`, which acts as the person would (types,
// presses a button). A window still standing afterwards runs on until it ends. Answers are
// taken in the order given; windows of another class run on as they would meanwhile.
void AnswerNextDialog(const QMetaObject& kind, std::function<void(QDialog&)> answer);
// How many answers given are not taken yet; DropDialogAnswers forgets them.
size_t PendingDialogAnswers();
void DropDialogAnswers();

// The prompts in use: the real ones unless a test has put others in place.
DesktopPrompts& CurrentPrompts();

// Puts `prompts` in place for the lifetime of this object.
class ScopedPrompts {
  public:
    explicit ScopedPrompts(DesktopPrompts& prompts);
    ~ScopedPrompts();
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

  private:
    DesktopPrompts* previous_;
};

// Where a file dialog about the form file `nativePath` starts: the file's folder, else the
// user's documents folder, else the home folder.
QString StartFolder(const std::string& nativePath);

// `text` made fit to be a file name on either system: separators, what Windows refuses in a
// name and control characters become '_'; blanks and dots at the ends go. Empty when nothing
// is left.
QString FileNameFrom(const QString& text);

}  // namespace quendal
