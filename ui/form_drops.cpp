// A .zrg file dropped on the form window opens as Open opens it; the controls would otherwise
// take its name as text.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "ui/form_dlg.h"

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

void CFormDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (!DraggedFormFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CFormDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (!DraggedFormFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CFormDlg::dropEvent(QDropEvent* event) {
    const QString path = DraggedFormFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // After the drop has ended: the save prompt must not hold the other program's drag.
    QTimer::singleShot(0, this, [this, path] { OpenFormFile(path); });
}

bool CFormDlg::eventFilter(QObject* watched, QEvent* event) {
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
        default:
            break;
    }
    return CTemplateDialog::eventFilter(watched, event);
}

}  // namespace quendal
