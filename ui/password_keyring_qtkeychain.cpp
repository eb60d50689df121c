#include "ui/password_keyring.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace quendal {
namespace {

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Runs the job to its end or to the time limit, whichever comes first. A job left running
// deletes itself when it ends; the state it reports into outlives this call.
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
