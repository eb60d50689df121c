// The help viewer: the program's own help page in a window beside the form.
#pragma once

#include <QDialog>
#include <QUrl>

class QTextBrowser;

namespace quendal {

// Where the help page lives among the program's compiled-in resources.
inline const QUrl kHelpContentsUrl{QStringLiteral("qrc:/help/quendal-help.html")};

class HelpDialog : public QDialog {
    Q_OBJECT

  public:
    explicit HelpDialog(QWidget* parent = nullptr);

    // Shows the contents page and brings the window to the front.
    void showContents();

    QTextBrowser* browser() const { return browser_; }

  private:
    QTextBrowser* browser_ = nullptr;
};

}  // namespace quendal
