// A .zrg file dropped on the form window opens as Open opens it; the fields would otherwise
// take its name as text.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "ui/form_window.h"

namespace quendal {
namespace {

// The one local .zrg file a drag carries; empty for anything else.
QString DraggedFormFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    return path.endsWith(QStringLiteral(".zrg"), Qt::CaseInsensitive) ? path : QString();
}

}  // namespace

void FormWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DraggedFormFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void FormWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!DraggedFormFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void FormWindow::dropEvent(QDropEvent* event) {
    const QString path = DraggedFormFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // After the drop has ended: the save prompt must not hold the other program's drag.
    QTimer::singleShot(0, this, [this, path] { openFormFile(path); });
}

bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (DraggedFormFile(drop->mimeData()).isEmpty()) break;
            if (event->type() == QEvent::Drop)
                dropEvent(drop);
            else
                drop->acceptProposedAction();
            return true;
        }
        case QEvent::FocusIn:
            // A click takes the focus frame away again; it stays drawn.
            if (started_) setAttribute(Qt::WA_KeyboardFocusChange);
            if (watched->isWidgetType()) bringIntoView(static_cast<QWidget*>(watched));
            break;
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace quendal
