// The main window's menu bar.
#include "res/menu_template.h"
#include "res/resource_ids.h"

namespace quendal {
namespace {

// Entries with id 0 and no text part the groups and carry no command. The letter after & is the
// access key and differs within each popup: N, O, S, A, T, X here; kHelp can use A again because
// it is a separate popup.
constexpr MenuEntry kFile[] = {
    {kCmdNewForm, "新規作成(&N)"},
    {kCmdOpenForm, "開く(&O)"},
    {0, ""},
    {kCmdSaveForm, "保存(&S)"},
    {kCmdSaveFormAs, "名前を付けて保存(&A)"},
    {0, ""},
    {kCmdPickTemplate, "ﾃﾝﾌﾟﾚｰﾄの指定(&T)..."},
    {0, ""},
    {kCmdExit, "終了(&X)"},
};
constexpr MenuEntry kTools[] = {
    {kCmdConvert, "Zovaro変換(&C)"},
    {0, ""},
    {kCmdMailSettings, "ﾒｰﾙ設定(&M)..."},
    {kCmdSentHistory, "送信履歴(&R)..."},
};
constexpr MenuEntry kHelp[] = {
    {kCmdHelp, "ﾍﾙﾌﾟ(&H)"},
    {0, ""},
    {kCmdAbout, "ﾊﾞｰｼﾞｮﾝ情報(&A)"},
};
constexpr MenuPopup kPopups[] = {
    {"ﾌｧｲﾙ(&F)", kFile},
    {"ﾂｰﾙ(&T)", kTools},
    {"ﾍﾙﾌﾟ(&H)", kHelp},
};

constexpr MenuTemplate kFormMenu{kFormMenuId, kPopups};

}  // namespace

// A null result means no such menu; the found one has static storage, so its address stays valid.
const MenuTemplate* FindMenuTemplate(int id) { return id == kFormMenu.id ? &kFormMenu : nullptr; }

}  // namespace quendal
