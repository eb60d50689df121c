// The confirmation window.
#include "res/dialog_template.h"
#include "res/resource_ids.h"

namespace quendal {
namespace {

using namespace ItemStyle;

// The text is read-only, and kAutoHScroll keeps its long lines from wrapping. It ends at 6 + 357 =
// 363, above the buttons at 369, which are 63 wide and start 66 apart: 9, 75, 141, 207. The button
// that closes the window uses kOkButton under another caption.
constexpr DialogItem kItems[] = {
    {kConfirmText, ItemKind::Edit, "", kMultiLine | kReadOnly | kBorder | kAutoHScroll, 6, 6, 267,
     357},
    {kConfirmCopy, ItemKind::PushButton, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ", kTabStop, 9, 369, 63, 14},
    {kConfirmSaveText, ItemKind::PushButton, "ﾃｷｽﾄで保存", kTabStop, 75, 369, 63, 14},
    {kConfirmSend, ItemKind::PushButton, "Zovaroへ送信", kTabStop, 141, 369, 63, 14},
    {kOkButton, ItemKind::DefaultPushButton, "閉じる", kTabStop, 207, 369, 63, 14},
};

}  // namespace

const DialogTemplate& ConfirmDialogTemplate() {
    // The items span points at kItems, so that array has to last as long as this template.
    static const DialogTemplate dialog{kConfirmDialogId,
                                       "申請ﾌｫｰﾑ確認",
                                       282,
                                       387,
                                       9,
                                       DialogStyle::kCaption | DialogStyle::kSystemMenu,
                                       0,
                                       kItems};
    return dialog;
}

}  // namespace quendal
