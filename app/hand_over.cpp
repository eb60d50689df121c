#include "app/hand_over.h"

#include <QApplication>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <thread>

#include "platform/instance_lock.h"
#include "ui/form_dlg.h"

namespace quendal {
namespace {

// No path anyone sends is longer (PATH_MAX is 4096).
constexpr qint64 kMostBytes = 64 * 1024;
// The count's digits and its colon.
constexpr int kMostCountBytes = 6;
constexpr int kIdleMs = 5000;
const QByteArray kTaken = QByteArrayLiteral("ok\n");

}  // namespace

FormFileOpener::FormFileOpener(CFormDlg& dlg) : dlg_(dlg) {
    retry_.setInterval(200);
    connect(&retry_, &QTimer::timeout, this, &FormFileOpener::OpenWaiting);
}

void FormFileOpener::Open(const QByteArray& path) {
    if (path.isEmpty()) return;
    waiting_.append(path);
    // Queued: at start the window is not up yet, and a hand-over arrives inside a socket's
    // signal.
    QTimer::singleShot(0, this, &FormFileOpener::OpenWaiting);
}

void FormFileOpener::OnHandedOver(const QByteArray& path) {
    if (dlg_.isMinimized()) dlg_.showNormal();
    QWidget* top = QApplication::activeModalWidget();
    if (!top) top = &dlg_;
    top->raise();
    top->activateWindow();
    Open(path);
}

void FormFileOpener::OpenWaiting() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != &dlg_) {
        retry_.start();
        return;
    }
    retry_.stop();
    while (!waiting_.isEmpty()) dlg_.OpenNativeFormFile(waiting_.takeFirst().toStdString());
}

QString InstanceSocketPath(const std::string& folder, const std::string& baseName) {
    // No runtime folder (Windows): a pipe name, one per user; the peer checks hold it to them.
    if (folder.empty())
        return QString::fromStdString(baseName) + QLatin1Char('.') +
               qEnvironmentVariable("USERNAME", QStringLiteral("user"));
    return QString::fromLocal8Bit(folder + "/" + baseName + ".socket");
}

bool InstanceServer::Listen(const QString& path) {
    QLocalServer::removeServer(path);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path)) return false;
    connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::OnConnection);
    return true;
}

void InstanceServer::OnConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The folder is the user's own; the peer's identity is checked all the same.
        if (!PeerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            continue;
        }
        QPointer<QLocalSocket> guarded(socket);
        QTimer::singleShot(kIdleMs, socket, [guarded] {
            if (guarded) guarded->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->property("done").toBool()) return;
            const QByteArray buffered = socket->peek(kMostCountBytes + kMostBytes + 1);
            const qsizetype colon = buffered.indexOf(':');
            if (colon < 0) {
                if (buffered.size() > kMostCountBytes) socket->abort();
                return;
            }
            bool counted = false;
            const QByteArray digits = buffered.left(colon);
            const qint64 count = digits.toLongLong(&counted);
            const bool digitsOnly =
                !digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                                 [](char c) { return c >= '0' && c <= '9'; });
            if (!counted || !digitsOnly || count > kMostBytes) {
                socket->abort();
                return;
            }
            const qint64 frame = colon + 1 + count + 1;
            if (buffered.size() < frame) return;
            if (buffered.at(frame - 1) != ',') {
                socket->abort();
                return;
            }
            const QByteArray file = buffered.mid(colon + 1, count);
            socket->read(frame);
            socket->setProperty("done", true);
            socket->write(kTaken);
            socket->disconnectFromServer();
            emit handedOver(file);
        });
    }
}

QByteArray HandOverMessage(const QByteArray& file) {
    return QByteArray::number(file.size()) + ':' + file + ',';
}

bool HandOver(const QString& path, const QByteArray& file, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const QByteArray message = HandOverMessage(file);
    for (;;) {
        // A socket that is not the user's own is nobody to talk to.
        if (IsOwnSocket(path.toLocal8Bit().toStdString())) {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (socket.waitForConnected(1000)) {
                // The listener must be the user's own too: a file name is not for anyone else.
                if (!PeerIsSameUser(static_cast<int>(socket.socketDescriptor()))) return false;
                socket.write(message);
                QByteArray answer;
                while (socket.waitForReadyRead(kIdleMs)) {
                    answer += socket.readAll();
                    if (answer.contains('\n')) break;
                }
                return answer == kTaken;
            }
        }
        // The running copy may still be starting: its ear opens right after its lock.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace quendal
