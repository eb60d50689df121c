// The running window's ear: a later start of the same executable by the same user hands it a
// form file (or only asks it to come to the front) over a local socket beside the instance
// lock, in the user's private runtime folder.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>

namespace quendal {

// The socket of the instance called `baseName` in the private runtime folder `folder`.
QString InstanceSocketPath(const std::string& folder, const std::string& baseName);

class InstanceServer : public QObject {
    Q_OBJECT

  public:
    // Listens on `path`; false when it cannot (the program then runs without the ear). Only
    // the holder of the instance lock calls this, so a socket left there is a dead one's.
    bool Listen(const QString& path);

  signals:
    // A later start's file, as an absolute path in the system's bytes; empty when it named
    // none. `token` is its activation token, empty when it had none.
    void handedOver(const QByteArray& file, const QByteArray& token);

  private:
    void TakeConnection();

    QLocalServer server_;
};

class FormWindow;

// Opens files that come from outside the window (the command line, a later start) as Open
// does, save prompt and refusals included; while a box or another window is open over the
// form, they wait until it has closed.
class FormFileOpener : public QObject {
    Q_OBJECT

  public:
    explicit FormFileOpener(FormWindow& window);

    // `path` as the system names it, byte for byte.
    void Open(const QByteArray& path);
    // A later start's request: the window comes to the front, with the later start's
    // activation token where the desktop wants one, then its file is opened.
    void OpenHandedOver(const QByteArray& path, const QByteArray& token);

  private:
    void OpenWaiting();

    FormWindow& window_;
    QByteArrayList waiting_;
    QTimer retry_;
};

// The message a later start sends: the file's bytes framed by their count, as a netstring
// ("<decimal count>:<bytes>,"), so that any byte a name may hold, a line break too, arrives as
// it was; an empty file is "0:,". The start's activation token, when it has one, follows in a
// second frame: a copy that reads only the first still takes the file. The running copy
// answers "ok\n" once it has taken one.
QByteArray HandOverMessage(const QByteArray& file, const QByteArray& token = {});

// What the running copy has read of a message so far.
struct HandOverFrames {
    enum class State { Incomplete, Refused, Complete } state = State::Incomplete;
    QByteArray file;
    QByteArray token;  // empty when none came, or it was no token (not printable ASCII)
    qint64 used = 0;   // bytes of the message taken
};
HandOverFrames ReadHandOver(const QByteArray& buffered);

// The token a desktop gave this start to bring a window to the front: Wayland's
// XDG_ACTIVATION_TOKEN, else X11's DESKTOP_STARTUP_ID; empty when there is none.
QByteArray LaunchToken();

// The later start's side: hands `file` (absolute, or empty) and its activation `token` to the
// instance listening on `path`, retrying while that instance is still starting. True once it
// has taken it.
bool HandOver(const QString& path, const QByteArray& file, const QByteArray& token,
              std::chrono::milliseconds patience);

}  // namespace quendal
