#include "ui/sign_in_dlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "ui/desktop_prompts.h"
#include "ui/template_dialog.h"

namespace quendal {
namespace {

std::chrono::milliseconds& ConfiguredLimit() {
    static std::chrono::milliseconds limit = OAuthBounds{}.browser;
    return limit;
}

}  // namespace

std::chrono::milliseconds SignInTimeLimit() { return ConfiguredLimit(); }
void SetSignInTimeLimit(std::chrono::milliseconds limit) { ConfiguredLimit() = limit; }

CSignInDlg::CSignInDlg(QWidget* parent, const QString& account) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("ｻｲﾝｲﾝ"));
    setFont(DialogFont(9));
    auto* layout = new QVBoxLayout(this);
    textLabel =
        new QLabel(QStringLiteral("ブラウザでサインインしてください…\n「%1」でサインインし、"
                                  "メールの送信を許可してください。")
                       .arg(account),
                   this);
    textLabel->setObjectName(QStringLiteral("signInText"));
    textLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(textLabel);
    addressEdit = new QLineEdit(this);
    addressEdit->setObjectName(QStringLiteral("signInAddress"));
    addressEdit->setReadOnly(true);
    addressEdit->setAccessibleName(QStringLiteral("サインインのアドレス"));
    addressEdit->hide();
    layout->addWidget(addressEdit);
    cancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancelButton->setObjectName(QStringLiteral("signInCancelButton"));
    // Keeps Enter from pressing ｷｬﾝｾﾙ as the dialog's automatic default button.
    cancelButton->setAutoDefault(false);
    layout->addWidget(cancelButton, 0, Qt::AlignHCenter);
    connect(cancelButton, &QPushButton::clicked, this, &CSignInDlg::OnCancel);
    setMinimumWidth(320);
    setModal(true);
}

void CSignInDlg::OnAddress(const QString& address) {
    addressEdit->setText(address);
    addressEdit->setCursorPosition(0);
    if (!CurrentPrompts().OpenUrl(address)) {
        textLabel->setText(
            QStringLiteral("ブラウザを開けませんでした。\n次のアドレスをブラウザで開いてサインイン"
                           "してください。"));
    }
    addressEdit->show();
    emit addressShown();
}

void CSignInDlg::OnCancel() {
    // A second click or Escape does nothing, and neither does a cancel after the worker has ended.
    if (cancelled_ || finished_) return;
    cancelled_ = true;
    cancelButton->setEnabled(false);
    textLabel->setText(QStringLiteral("中止しています…"));
    if (cancel) cancel();
}

void CSignInDlg::Finish() {
    finished_ = true;
    // The dialog ends as accepted even after a cancel or a failure, so the outcome is read from
    // the grant and `failure`, not from exec().
    QDialog::accept();
}

// Escape is ｷｬﾝｾﾙ; the window itself ends only with the sign-in.
void CSignInDlg::reject() {
    if (finished_) {
        QDialog::reject();
    } else {
        OnCancel();
    }
}

void CSignInDlg::keyPressEvent(QKeyEvent* event) {
    // Keys that reach the dialog stop here, except Escape, which QDialog turns into reject(), and
    // Space while ｷｬﾝｾﾙ has the focus.
    if (event->key() == Qt::Key_Escape ||
        (event->key() == Qt::Key_Space && cancelButton->hasFocus())) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CSignInDlg::closeEvent(QCloseEvent* event) {
    if (!finished_) {
        // The window stays up until the worker has stopped.
        event->ignore();
        OnCancel();
    }
}

std::optional<OAuthGrant> SignInThroughBrowser(QWidget* owner, const OAuthProvider& provider,
                                               const QString& account,
                                               std::optional<MailException>& failure) {
    CSignInDlg dialog(owner, account);
    MailCancel cancel;
    dialog.cancel = [&cancel] { cancel.Cancel(); };
    std::optional<OAuthGrant> grant;
    QPointer<CSignInDlg> window(&dialog);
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
                            if (window) window->OnAddress(text);
                        },
                        Qt::QueuedConnection);
                },
                bounds, &cancel);
        } catch (const MailException& error) {
            failure = error;
        }
    });
    QObject::connect(worker, &QThread::finished, &dialog, &CSignInDlg::Finish);
    worker->start();
    RunDialog(dialog);
    worker->wait();
    delete worker;
    return grant;
}

}  // namespace quendal
