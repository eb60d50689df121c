// The window that stands while the person signs in with OAuth 2.0 in the browser:
// ブラウザでサインインしてください…, the address to open by hand should no browser open, and ｷｬﾝｾﾙ.
// The sign-in itself (mail/oauth.h) runs on a worker thread, bounded by its time limit.
#pragma once

#include <QDialog>
#include <chrono>
#include <functional>
#include <optional>

#include "mail/oauth.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quendal {

class SignInDialog : public QDialog {
    Q_OBJECT

  public:
    // `cancel` is called once, at ｷｬﾝｾﾙ, Esc or the close box.
    SignInDialog(QWidget* parent, const QString& account, std::function<void()> cancel);

    QLabel* textLabel() const { return textLabel_; }
    QLineEdit* addressEdit() const { return addressEdit_; }  // read-only; shown with the address
    QPushButton* cancelButton() const { return cancelButton_; }
    bool cancelled() const { return cancelled_; }

    // The browser is opened through the desktop prompts; when none takes the address, the window
    // says to open it by hand.
    void showAddress(const QString& address);
    // The sign-in has ended: the window goes.
    void finish();

    void reject() override;

  signals:
    // The address is in the window, and the browser was asked to open it.
    void addressShown();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void cancelSignIn();

    QLabel* textLabel_;
    QLineEdit* addressEdit_;
    QPushButton* cancelButton_;
    std::function<void()> cancel_;
    bool finished_ = false;
    bool cancelled_ = false;
};

// The whole sign-in behind the window: the grant, or nothing with `failure` set (Cancelled
// after ｷｬﾝｾﾙ, SignInTimedOut at the limit, the provider's refusal).
std::optional<OAuthGrant> SignInThroughBrowser(QWidget* owner, const OAuthProvider& provider,
                                               const QString& account,
                                               std::optional<MailException>& failure);

// How long the person has to sign in; a test sets a short one.
std::chrono::milliseconds SignInTimeLimit();
void SetSignInTimeLimit(std::chrono::milliseconds limit);

}  // namespace quendal
