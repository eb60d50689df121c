#include "res/dialog_template.h"

namespace quendal {

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate* dialog :
         {&AboutDialogTemplate(), &ConfirmDialogTemplate(), &MailServerDialogTemplate(),
          &MailSettingsDialogTemplate(), &PasswordDialogTemplate()}) {
        if (dialog->id == id) return dialog;
    }
    return nullptr;
}

}  // namespace quendal
