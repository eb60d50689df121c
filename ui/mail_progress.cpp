#include "ui/mail_progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "ui/desktop_prompts.h"

namespace quendal {
namespace {

// It cannot be closed by the close box, only by the end of the work; ｷｬﾝｾﾙ, Enter (it is the
// default button) and Esc ask for that end.
class ProgressDialog : public QDialog {
  public:
    ProgressDialog(QWidget* parent, const QString& title, const QString& text,
                   std::function<void()> cancel)
        : QDialog(parent), cancel_(std::move(cancel)) {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        label_ = new QLabel(text, this);
        label_->setAlignment(Qt::AlignCenter);
        label_->setObjectName(QStringLiteral("sendProgressText"));
        layout->addWidget(label_);
        button_ = new QPushButton(QCoreApplication::translate("ProgressDialog", "ｷｬﾝｾﾙ"), this);
        button_->setObjectName(QStringLiteral("sendCancelButton"));
        button_->setDefault(true);
        layout->addWidget(button_, 0, Qt::AlignHCenter);
        connect(button_, &QPushButton::clicked, this, &ProgressDialog::onCancel);
        setMinimumWidth(220);
        setModal(true);
    }

    bool cancelled() const { return cancelled_; }

    void finish() {
        // Set before accept(), so that reject() and closeEvent() no longer hold the window open.
        finished_ = true;
        QDialog::accept();
    }
    void reject() override {
        if (finished_)
            QDialog::reject();
        else
            onCancel();
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        if (!finished_) event->ignore();
    }

  private:
    void onCancel() {
        if (cancelled_ || finished_) return;
        cancelled_ = true;
        button_->setEnabled(false);
        label_->setText(QCoreApplication::translate("ProgressDialog", "中止しています…"));
        cancel_();
    }

    std::function<void()> cancel_;
    QLabel* label_ = nullptr;
    QPushButton* button_ = nullptr;
    bool finished_ = false;
    bool cancelled_ = false;
};

}  // namespace

bool RunWithProgress(QWidget* owner, const QString& title, const QString& text,
                     const std::function<void()>& work, const std::function<void()>& cancel) {
    ProgressDialog progress(owner, title, text, cancel);
    QThread* worker = QThread::create(work);
    QObject::connect(worker, &QThread::finished, &progress, &ProgressDialog::finish);
    worker->start();
    RunDialog(progress);
    worker->wait();
    delete worker;
    return progress.cancelled();
}

}  // namespace quendal
