#include "ui/help_dialog.h"

#include <QTextBrowser>
#include <QVBoxLayout>

namespace quendal {

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent) {
    // A window of its own that stays open while the form is being filled in.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(tr("ﾍﾙﾌﾟ"));
    browser_ = new QTextBrowser(this);
    browser_->setAccessibleName(tr("ﾍﾙﾌﾟ"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(640, 600);
}

void HelpDialog::showContents() {
    browser_->setSource(kHelpContentsUrl);
    if (!browser_->document()->isEmpty()) setWindowTitle(browser_->documentTitle());
    show();
    raise();
    activateWindow();
}

}  // namespace quendal
