#include "app/hand_over.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <thread>

#include "app/x11_startup.h"
#include "platform/instance_lock.h"
#include "ui/form_window.h"

namespace quendal {
namespace {

// No path anyone sends is longer (PATH_MAX is 4096).
constexpr qint64 kMostBytes = 64 * 1024;
// The count's digits and its colon.
constexpr int kMostCountBytes = 6;
constexpr int kIdleMs = 5000;
const QByteArray kTaken = QByteArrayLiteral("ok\n");
// Activation tokens are short; a compositor's are a few dozen bytes.
constexpr qint64 kMostTokenBytes = 4096;
constexpr qint64 kMostMessageBytes = 2 * (kMostCountBytes + 1) + kMostBytes + kMostTokenBytes;

QByteArray Frame(const QByteArray& bytes) {
    return QByteArray::number(bytes.size()) + ':' + bytes + ',';
}

struct FrameRead {
    HandOverFrames::State state = HandOverFrames::State::Incomplete;
    QByteArray bytes;
    qint64 end = 0;
};

// The netstring that starts at `from`, of at most `most` bytes.
FrameRead ReadFrame(const QByteArray& buffered, qint64 from, qint64 most) {
    FrameRead read;
    const qsizetype colon = buffered.indexOf(':', from);
    if (colon < 0) {
        if (buffered.size() - from > kMostCountBytes) read.state = HandOverFrames::State::Refused;
        return read;
    }
    const QByteArray digits = buffered.mid(from, colon - from);
    bool counted = false;
    const qint64 count = digits.toLongLong(&counted);
    const bool digitsOnly =
        !digits.isEmpty() && digits.size() <= kMostCountBytes &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!counted || !digitsOnly || count > most) {
        read.state = HandOverFrames::State::Refused;
        return read;
    }
    const qint64 end = colon + 1 + count + 1;
    if (buffered.size() < end) return read;
    if (buffered.at(end - 1) != ',') {
        read.state = HandOverFrames::State::Refused;
        return read;
    }
    read.state = HandOverFrames::State::Complete;
    read.bytes = buffered.mid(colon + 1, count);
    read.end = end;
    return read;
}

}  // namespace

FormFileOpener::FormFileOpener(FormWindow& window) : window_(window) {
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

void FormFileOpener::OpenHandedOver(const QByteArray& path, const QByteArray& token) {
    if (window_.isMinimized()) window_.showNormal();
    QWidget* top = QApplication::activeModalWidget();
    if (!top) top = &window_;
    // A Wayland compositor lets a window come to the front only with a token from the start
    // the user made; Qt's xdg-shell takes one from the environment at the next activation,
    // and clears it there.
    const QString platform = QGuiApplication::platformName();
    if (!token.isEmpty() && platform == QLatin1String("wayland"))
        qputenv("XDG_ACTIVATION_TOKEN", token);
    top->raise();
    // On X11 the token is the later start's startup id, which holds the time of the launch.
    if (token.isEmpty() || platform != QLatin1String("xcb") || !ActivateForStartup(*top, token))
        top->activateWindow();
    Open(path);
}

void FormFileOpener::OpenWaiting() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != &window_) {
        retry_.start();
        return;
    }
    retry_.stop();
    while (!waiting_.isEmpty()) window_.openNativeFormFile(waiting_.takeFirst().toStdString());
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
    connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::TakeConnection);
    return true;
}

void InstanceServer::TakeConnection() {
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
            const HandOverFrames frames = ReadHandOver(socket->peek(kMostMessageBytes));
            if (frames.state == HandOverFrames::State::Incomplete) return;
            if (frames.state == HandOverFrames::State::Refused) {
                socket->abort();
                return;
            }
            socket->read(frames.used);
            socket->setProperty("done", true);
            socket->write(kTaken);
            socket->disconnectFromServer();
            emit handedOver(frames.file, frames.token);
        });
    }
}

QByteArray HandOverMessage(const QByteArray& file, const QByteArray& token) {
    QByteArray message = Frame(file);
    if (!token.isEmpty()) message += Frame(token);
    return message;
}

HandOverFrames ReadHandOver(const QByteArray& buffered) {
    HandOverFrames frames;
    const FrameRead file = ReadFrame(buffered, 0, kMostBytes);
    if (file.state != HandOverFrames::State::Complete) {
        frames.state = file.state;
        return frames;
    }
    frames.file = file.bytes;
    frames.used = file.end;
    // The frames go in one write, so a message that ends here has only the file: an older
    // start's, or one that has no token.
    if (file.end < buffered.size()) {
        const FrameRead token = ReadFrame(buffered, file.end, kMostTokenBytes);
        // A message refused, or not yet whole, holds nothing yet.
        if (token.state != HandOverFrames::State::Complete) return {token.state, {}, {}, 0};
        // A token is printable ASCII; anything else is nobody's token and is left out.
        if (std::all_of(token.bytes.begin(), token.bytes.end(),
                        [](char c) { return c > ' ' && c < 0x7f; }))
            frames.token = token.bytes;
        frames.used = token.end;
    }
    frames.state = HandOverFrames::State::Complete;
    return frames;
}

QByteArray LaunchToken() {
    QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty()) token = qgetenv("DESKTOP_STARTUP_ID");
    return token;
}

bool HandOver(const QString& path, const QByteArray& file, const QByteArray& token,
              std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const QByteArray message = HandOverMessage(file, token);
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
