#include "ui/help_dlg.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/template_dialog.h"

namespace quendal {

CHelpDlg::CHelpDlg(QWidget* parent) : QDialog(parent) {
    // A window of its own that stays open while the form is being filled in.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("ﾍﾙﾌﾟ"));
    setFont(DialogFont(10));
    browser_ = new QTextBrowser(this);
    browser_->setAccessibleName(QStringLiteral("ﾍﾙﾌﾟ"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(640, 600);
}

void CHelpDlg::showContents() {
    browser_->setSource(kHelpContentsUrl);
    if (!browser_->document()->isEmpty()) setWindowTitle(browser_->documentTitle());
    show();
    raise();
    activateWindow();
}

}  // namespace quendal
