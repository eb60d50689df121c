// The running window's ear: a later start of the same executable by the same user hands it a
// form file (or only asks it to come to the front) over a local socket beside the instance
// lock, in the user's private runtime folder.
#pragma once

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
    // A later start's file, as an absolute path; empty when it named none.
    void handedOver(const QString& file);

  private:
    void OnConnection();

    QLocalServer server_;
};

class CFormDlg;

// Opens files that come from outside the window (the command line, a later start) as Open
// does, save prompt and refusals included; while a box or another window is open over the
// form, they wait until it has closed.
class FormFileOpener : public QObject {
    Q_OBJECT

  public:
    explicit FormFileOpener(CFormDlg& dlg);

    void Open(const QString& path);
    // A later start's request: the window comes to the front, then its file is opened.
    void OnHandedOver(const QString& path);

  private:
    void OpenWaiting();

    CFormDlg& dlg_;
    QStringList waiting_;
    QTimer retry_;
};

// The later start's side: hands `file` (absolute, or empty) to the instance listening on
// `path`, retrying while that instance is still starting. True once it has taken it.
bool HandOver(const QString& path, const QString& file, std::chrono::milliseconds patience);

}  // namespace quendal
