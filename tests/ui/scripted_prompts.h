// DesktopPrompts that answer from a script: each call is recorded, and a call that needs an answer
// takes the next one queued for its kind. A call with nothing queued fails the test and answers as
// a cancel would.
#pragma once

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "answer_next.h"
#include "mail/settings_file.h"
#include "ui/desktop_prompts.h"
#include "ui/widget_text.h"

// Readable failure output for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace quendal::testing {

// What the real file dialog does with a name typed without an extension.
inline QString WithDefaultExtension(const QString& path, const QString& extension) {
    if (path.isEmpty() || extension.isEmpty()) return path;
    const QString name = QFileInfo(path).fileName();
    if (name.contains(QLatin1Char('.'))) return path;
    return path + QLatin1Char('.') + extension;
}

struct MessageCall {
    QString text;
    QString caption;
    MessageIcon icon;
    MessageButtons buttons;
    QWidget* owner;
};

struct FileCall {
    bool save;
    FileDialogRequest request;
};

class ScriptedPrompts : public DesktopPrompts {
  public:
    // Installs itself for its lifetime.
    ScriptedPrompts() : scope_(*this) {}

    // Answers, used in order.
    std::deque<MessageResult> messageAnswers;
    std::deque<QString> fileAnswers;  // what the person picks or types; "" for cancel
    struct PromptAnswer {
        bool confirmed;
        std::string text;  // CP932
    };
    std::deque<PromptAnswer> promptAnswers;
    // Runs when the prompt is asked for, before its answer is taken (to look at the windows).
    std::function<void()> onPrompt;
    std::deque<std::optional<PasswordAnswer>> passwordAnswers;  // nothing: cancelled
    bool clipboardAccepts = true;
    bool urlOpens = true;
    std::function<void(const QString& url)> onOpenUrl;  // the browser, where a test has one

    // What happened.
    std::vector<MessageCall> messages;
    std::vector<FileCall> fileDialogs;
    std::vector<QString> clipboard;
    std::vector<QString> urls;
    int prompts = 0;
    std::string promptIniPath;
    std::vector<PasswordRequest> passwordPrompts;

    MessageResult ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                 MessageIcon icon, MessageButtons buttons) override {
        messages.push_back({text, caption, icon, buttons, owner});
        if (messageAnswers.empty()) {
            ADD_FAILURE() << "unexpected message box: " << caption.toStdString() << ": "
                          << text.toStdString();
            return MessageResult::Cancel;
        }
        MessageResult answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }

    QString SaveFileName(QWidget*, const FileDialogRequest& request) override {
        return fileDialog(true, request);
    }
    QString OpenFileName(QWidget*, const FileDialogRequest& request) override {
        return fileDialog(false, request);
    }

    bool SetClipboardText(const QString& text) override {
        clipboard.push_back(text);
        return clipboardAccepts;
    }

    bool OpenUrl(const QString& url) override {
        urls.push_back(url);
        if (onOpenUrl) onOpenUrl(url);
        return urlOpens;
    }

    bool PromptMailServer(const SettingsFile& settings, std::string& entered) override {
        ++prompts;
        promptIniPath = settings.path();
        if (onPrompt) onPrompt();
        if (promptAnswers.empty()) {
            ADD_FAILURE() << "unexpected mail-server prompt";
            return false;
        }
        PromptAnswer answer = promptAnswers.front();
        promptAnswers.pop_front();
        entered = answer.text;
        return answer.confirmed;
    }

    bool PromptPassword(QWidget*, const PasswordRequest& request, PasswordAnswer& answer) override {
        passwordPrompts.push_back(request);
        if (passwordAnswers.empty()) {
            ADD_FAILURE() << "unexpected password prompt";
            return false;
        }
        std::optional<PasswordAnswer> given = passwordAnswers.front();
        passwordAnswers.pop_front();
        if (!given) return false;
        answer = *given;
        return true;
    }

    // Every queued answer was asked for.
    void ExpectAllAnswersUsed() const {
        EXPECT_TRUE(messageAnswers.empty()) << messageAnswers.size() << " message answers left";
        EXPECT_TRUE(fileAnswers.empty()) << fileAnswers.size() << " file answers left";
        EXPECT_TRUE(promptAnswers.empty()) << promptAnswers.size() << " prompt answers left";
        EXPECT_TRUE(passwordAnswers.empty()) << passwordAnswers.size() << " password answers left";
        ExpectDialogsAnswered();
    }

  private:
    QString fileDialog(bool save, const FileDialogRequest& request) {
        fileDialogs.push_back({save, request});
        if (fileAnswers.empty()) {
            ADD_FAILURE() << "unexpected file dialog";
            return {};
        }
        QString answer = fileAnswers.front();
        fileAnswers.pop_front();
        // The dialog's own rule, as the real one applies it.
        return WithDefaultExtension(answer, request.defaultExtension);
    }

    ScopedPrompts scope_;
};

}  // namespace quendal::testing
