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

class SentHistoryDialog : public QDialog {
    Q_OBJECT

  public:
    explicit SentHistoryDialog(const std::string& folder, QWidget* parent = nullptr);

    QTreeWidget* list() const { return list_; }
    QPushButton* showButton() const { return showButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    QLabel* emptyLabel() const { return emptyLabel_; }

  public slots:
    // 表示: the mail as it went, in a window of its own.
    void showMail();
    // 保存...: the kept bytes, whole, to a file the person picks.
    void saveMail();

  private:
    const SentMail* current() const;

    QTreeWidget* list_;
    QPushButton* showButton_;
    QPushButton* saveButton_;
    QLabel* emptyLabel_;

    std::vector<SentMail> mails_;
};

}  // namespace quendal
