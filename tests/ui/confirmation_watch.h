// The confirmation windows a form window opens, seen as a person sees them: what each was
// handed is recorded as it is shown, and the window is closed at once unless the test lets it
// run (and answers it through AnswerNext).
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <vector>

#include "form/submission_mail.h"
#include "form/submission_text.h"
#include "ui/confirm_dialog.h"
#include "ui/form_window.h"

namespace quendal::testing {

class ConfirmationWatch : public QObject {
  public:
    struct Confirmation {
        SubmissionLines lines;
        SubmissionMail mail;
    };

    explicit ConfirmationWatch(const FormWindow& window) : window_(window) {
        qApp->installEventFilter(this);
    }
    ~ConfirmationWatch() override { qApp->removeEventFilter(this); }

    std::vector<Confirmation> shown;
    bool letRun = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* confirm = qobject_cast<ConfirmDialog*>(watched);
        if (confirm == nullptr) return false;
        // The window borrows the form window's lines, so these are the ones it shows.
        shown.push_back({window_.submissionLines(), confirm->mail()});
        if (!letRun) QMetaObject::invokeMethod(confirm, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }

  private:
    const FormWindow& window_;
};

}  // namespace quendal::testing
