#include "ui/password_keyring.h"

#include <qt6keychain/keychain.h>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <memory>

namespace quendal {
namespace {

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// True when a keyring service on the session bus answers a call of its own within a second:
// it is alive, so a job it has not ended waits for the person (its create or unlock prompt),
// not for a keyring that hangs.
bool KeyringAnswers() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    struct Probe {
        const char* service;
        const char* path;
        const char* interface;
        const char* method;
        QVariantList arguments;
    };
    const Probe probes[] = {
        {"org.freedesktop.secrets",
         "/org/freedesktop/secrets",
         "org.freedesktop.DBus.Properties",
         "Get",
         {QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Collections")}},
        {"org.kde.kwalletd6", "/modules/kwalletd6", "org.kde.KWallet", "isEnabled", {}},
        {"org.kde.kwalletd5", "/modules/kwalletd5", "org.kde.KWallet", "isEnabled", {}},
    };
    for (const Probe& probe : probes) {
        if (!bus.interface()->isServiceRegistered(QString::fromLatin1(probe.service))) continue;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(probe.service), QString::fromLatin1(probe.path),
            QString::fromLatin1(probe.interface), QString::fromLatin1(probe.method));
        call.setArguments(probe.arguments);
        return bus.call(call, QDBus::Block, 1000).type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

// Runs the job to its end or to the time limit, whichever comes first; past the limit, as
// long as the keyring answers, the person is waited for (its own prompt may be up), with a
// window whose ｷｬﾝｾﾙ gives up. A job left running deletes itself when it ends; the state it
// reports into outlives this call.
JobResult Run(QKeychain::Job* job, std::chrono::milliseconds timeout) {
    struct State {
        JobResult result;
        QPointer<QEventLoop> loop;
    };
    auto state = std::make_shared<State>();
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, [state](QKeychain::Job* done) {
        state->result.finished = true;
        state->result.error = done->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            state->result.text = read->textData();
        if (state->loop) state->loop->quit();
    });
    QEventLoop loop;
    state->loop = &loop;
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    // The person's clicks wait: nothing else may start while the keyring is asked.
    if (!state->result.finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!state->result.finished && qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        KeyringAnswers()) {
        QProgressDialog waiting(QStringLiteral("デスクトップのキーリングの応答を待っています。\n"
                                               "キーリングの画面で操作してください。"),
                                QStringLiteral("ｷｬﾝｾﾙ"), 0, 0, QApplication::activeWindow());
        waiting.setWindowTitle(QStringLiteral("キーリング"));
        waiting.setWindowModality(Qt::ApplicationModal);
        waiting.setMinimumDuration(0);
        QObject::connect(&waiting, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
        // A keyring that stops answering is given up, as one that never did.
        QTimer still;
        QObject::connect(&still, &QTimer::timeout, &loop, [&loop] {
            if (!KeyringAnswers()) loop.quit();
        });
        still.start(3000);
        waiting.show();
        if (!state->result.finished) loop.exec();
    }
    state->loop = nullptr;
    return state->result;
}

}  // namespace

KeyringLookup PasswordKeyring::Lookup(const QString& server, const QString& user) const {
    auto* job = new QKeychain::ReadPasswordJob(service_ + server);
    job->setKey(user);
    const JobResult result = Run(job, timeout_);
    if (!result.finished) return {};
    if (result.error == QKeychain::NoError) return {KeyringAnswer::Found, result.text};
    if (result.error == QKeychain::EntryNotFound) return {KeyringAnswer::NotFound, {}};
    return {};
}

bool PasswordKeyring::Store(const QString& server, const QString& user,
                            const QString& password) const {
    auto* job = new QKeychain::WritePasswordJob(service_ + server);
    job->setKey(user);
    job->setTextData(password);
    const JobResult result = Run(job, timeout_);
    return result.finished && result.error == QKeychain::NoError;
}

bool PasswordKeyring::Forget(const QString& server, const QString& user) const {
    auto* job = new QKeychain::DeletePasswordJob(service_ + server);
    job->setKey(user);
    const JobResult result = Run(job, timeout_);
    return result.finished &&
           (result.error == QKeychain::NoError || result.error == QKeychain::EntryNotFound);
}

}  // namespace quendal
