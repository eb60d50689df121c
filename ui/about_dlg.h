// The about box: product, version, rights notice, memory, two links.
#pragma once

#include <QCursor>
#include <QFont>
#include <string>

#include "ui/template_dialog.h"

class QLabel;

namespace quendal {

class CAboutDlg : public CTemplateDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    std::string rightsText;   // CP932, shown in kAboutRightsText
    std::string versionText;  // CP932, shown in kAboutVersionText
    QLabel* homePageLink = nullptr;
    QLabel* mailLink = nullptr;
    QFont linkFont;
    QCursor handCursor;

    // "%s Version %s"
    static std::string FormatVersionLine(const std::string& productName,
                                         const std::string& productVersion);
    // String 102 with the total in KiB, the remainder dropped.
    static std::string FormatMemoryLine(uint64_t totalBytes);

  protected:
    void OnInitDialog() override;
    void OnLinkClicked(const QLabel* link);
};

}  // namespace quendal
