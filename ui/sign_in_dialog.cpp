#include "ui/sign_in_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "ui/desktop_prompts.h"

namespace quendal {
namespace {

std::chrono::milliseconds& ConfiguredLimit() {
    static std::chrono::milliseconds limit = OAuthBounds{}.browser;
    return limit;
}

}  // namespace

std::chrono::milliseconds SignInTimeLimit() { return ConfiguredLimit(); }
void SetSignInTimeLimit(std::chrono::milliseconds limit) { ConfiguredLimit() = limit; }

SignInDialog::SignInDialog(QWidget* parent, const QString& account, std::function<void()> cancel)
    : QDialog(parent), cancel_(std::move(cancel)) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(tr("ｻｲﾝｲﾝ"));
    auto* layout = new QVBoxLayout(this);
    textLabel_ = new QLabel(tr("ブラウザでサインインしてください…\n「%1」でサインインし、"
                               "メールの送信を許可してください。")
                                .arg(account),
                            this);
    textLabel_->setObjectName(QStringLiteral("signInText"));
    textLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(textLabel_);
    addressEdit_ = new QLineEdit(this);
    addressEdit_->setObjectName(QStringLiteral("signInAddress"));
    addressEdit_->setReadOnly(true);
    addressEdit_->setAccessibleName(tr("サインインのアドレス"));
    addressEdit_->hide();
    layout->addWidget(addressEdit_);
    cancelButton_ = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    cancelButton_->setObjectName(QStringLiteral("signInCancelButton"));
    cancelButton_->setAutoDefault(false);
    layout->addWidget(cancelButton_, 0, Qt::AlignHCenter);
    connect(cancelButton_, &QPushButton::clicked, this, &SignInDialog::cancelSignIn);
    setMinimumWidth(320);
    setModal(true);
}

void SignInDialog::showAddress(const QString& address) {
    addressEdit_->setText(address);
    addressEdit_->setCursorPosition(0);
    if (!CurrentPrompts().OpenUrl(address)) {
        textLabel_->setText(
            tr("ブラウザを開けませんでした。\n次のアドレスをブラウザで開いてサインイン"
               "してください。"));
    }
    addressEdit_->show();
    emit addressShown();
}

void SignInDialog::cancelSignIn() {
    if (cancelled_ || finished_) return;
    cancelled_ = true;
    cancelButton_->setEnabled(false);
    textLabel_->setText(tr("中止しています…"));
    if (cancel_) cancel_();
}

void SignInDialog::finish() {
    finished_ = true;
    QDialog::accept();
}

// Escape is ｷｬﾝｾﾙ; the window itself ends only with the sign-in.
void SignInDialog::reject() {
    if (finished_) {
        QDialog::reject();
    } else {
        cancelSignIn();
    }
}

void SignInDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape ||
        (event->key() == Qt::Key_Space && cancelButton_->hasFocus())) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SignInDialog::closeEvent(QCloseEvent* event) {
    if (!finished_) {
        event->ignore();
        cancelSignIn();
    }
}

std::optional<OAuthGrant> SignInThroughBrowser(QWidget* owner, const OAuthProvider& provider,
                                               const QString& account,
                                               std::optional<MailException>& failure) {
    MailCancel cancel;
    SignInDialog dialog(owner, account, [&cancel] { cancel.Cancel(); });
    std::optional<OAuthGrant> grant;
    QPointer<SignInDialog> window(&dialog);
    OAuthBounds bounds;
    bounds.browser = SignInTimeLimit();
    QThread* worker = QThread::create([&] {
        try {
            grant = SignInWithBrowser(
                provider,
                [window](const std::string& address) {
                    const QString text = QString::fromStdString(address);
                    QMetaObject::invokeMethod(
                        window,
                        [window, text] {
                            if (window) window->showAddress(text);
                        },
                        Qt::QueuedConnection);
                },
                bounds, &cancel);
        } catch (const MailException& error) {
            failure = error;
        }
    });
    QObject::connect(worker, &QThread::finished, &dialog, &SignInDialog::finish);
    worker->start();
    RunDialog(dialog);
    worker->wait();
    delete worker;
    return grant;
}

}  // namespace quendal
