// ﾂｰﾙ → 送信履歴...: the deliveries kept in the sent record, newest first; one can be read as
// it was sent or saved as a file.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "mail/sent_record.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace quendal {

class CSentHistoryDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CSentHistoryDlg(const std::string& folder, QWidget* parent = nullptr);

    QTreeWidget* list = nullptr;
    QPushButton* showButton = nullptr;
    QPushButton* saveButton = nullptr;
    QLabel* emptyLabel = nullptr;

    void OnShowMail();
    void OnSaveMail();

  private:
    const SentMail* Current() const;

    std::vector<SentMail> mails_;
};

}  // namespace quendal
