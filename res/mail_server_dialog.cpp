// The mail-server prompt.
#include "res/dialog_template.h"
#include "res/resource_ids.h"

namespace quendal {
namespace {

using namespace ItemStyle;

// The edit and the settings button share the row at y = 57. The buttons start at x = 213, clear of
// the widest line of text, which ends at 5 + 196 = 201. kAutoHScroll lets a server name run past
// the 177 units of the edit.
constexpr DialogItem kItems[] = {
    {kMailServerEdit, ItemKind::Edit, "", kBorder | kTabStop | kAutoHScroll, 18, 57, 177, 14},
    {kOkButton, ItemKind::DefaultPushButton, "OK", kTabStop, 213, 3, 50, 14},
    {kCancelButton, ItemKind::PushButton, "ｷｬﾝｾﾙ", kTabStop, 213, 20, 50, 14},
    // Security, port and user live in the mail settings window; this opens it.
    {kMailServerSettings, ItemKind::PushButton, "ﾒｰﾙ設定...", kTabStop, 213, 57, 50, 14},
    {kUnaddressedId, ItemKind::StaticText, "ﾒｰﾙｻｰﾊﾞｰが登録されていませんので、登録をお願いします。",
     kGroup, 5, 10, 178, 8},
    {kUnaddressedId, ItemKind::StaticText,
     "ﾒｰﾙｻｰﾊﾞｰが不明の場合には、ﾒｰﾙ送信機能がご利用できません。", kGroup, 5, 25, 196, 8},
    {kUnaddressedId, ItemKind::StaticText, "その場合はお手数ですが手動でお願いします。", kGroup, 5,
     40, 137, 8},
};

}  // namespace

const DialogTemplate& MailServerDialogTemplate() {
    // The lowest items end at 57 + 14 = 71 of 85 units. The 0 means that the window has no menu.
    static const DialogTemplate dialog{kMailServerDialogId,
                                       "ﾒｰﾙｻｰﾊﾞｰ入力",
                                       270,
                                       85,
                                       9,
                                       DialogStyle::kCaption | DialogStyle::kSystemMenu,
                                       0,
                                       kItems};
    return dialog;
}

}  // namespace quendal
