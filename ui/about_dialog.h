// The about box: product, version, rights notice, memory, two links.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class QLabel;
class QPushButton;

namespace quendal {

class ClickableLabel;

class AboutDialog : public QDialog {
    Q_OBJECT

  public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // "<product> Version <version>"
    static QString VersionLine();
    // The total in KiB, the remainder dropped.
    static QString MemoryLine(uint64_t totalBytes);

    QLabel* versionLabel() const { return versionLabel_; }
    QLabel* rightsLabel() const { return rightsLabel_; }
    QLabel* memoryLabel() const { return memoryLabel_; }
    ClickableLabel* homePageLink() const { return homePageLink_; }
    ClickableLabel* mailLink() const { return mailLink_; }
    QPushButton* okButton() const { return okButton_; }

  private:
    void openLink(const QLabel* link);

    QLabel* versionLabel_;
    QLabel* rightsLabel_;
    QLabel* memoryLabel_;
    ClickableLabel* homePageLink_;
    ClickableLabel* mailLink_;
    QPushButton* okButton_;
};

}  // namespace quendal
