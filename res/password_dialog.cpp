// The password prompt.
#include "res/dialog_template.h"
#include "res/resource_ids.h"

namespace quendal {
namespace {

using namespace ItemStyle;

// The first item has no text of its own but does have an id, so the prompt can be filled in at run
// time, while the label beside the edit shares kUnaddressedId and stays fixed.
constexpr DialogItem kItems[] = {
    {kPasswordPromptText, ItemKind::StaticText, "", kGroup, 7, 6, 190, 16},
    {kUnaddressedId, ItemKind::StaticText, "ﾊﾟｽﾜｰﾄﾞ", kGroup, 7, 29, 36, 8},
    {kPasswordEdit, ItemKind::Edit, "", kBorder | kTabStop | kAutoHScroll | kPassword, 46, 27, 120,
     14},
    {kPasswordSave, ItemKind::CheckBox, "パスワードを保存する", kTabStop | kGroup, 46, 46, 120, 10},
    {kOkButton, ItemKind::DefaultPushButton, "OK", kTabStop | kGroup, 203, 7, 50, 14},
    {kCancelButton, ItemKind::PushButton, "ｷｬﾝｾﾙ", kTabStop, 203, 24, 50, 14},
};

}  // namespace

const DialogTemplate& PasswordDialogTemplate() {
    // The buttons end at 203 + 50 = 253 and the check box at 46 + 10 = 56, so 260 by 62 leaves
    // margins of 7 and 6.
    static const DialogTemplate dialog{kPasswordDialogId,
                                       "ﾊﾟｽﾜｰﾄﾞ入力",
                                       260,
                                       62,
                                       9,
                                       DialogStyle::kCaption | DialogStyle::kSystemMenu,
                                       0,
                                       kItems};
    return dialog;
}

}  // namespace quendal
