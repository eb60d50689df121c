// The main window's menu bar.
#include "res/menu_template.h"

namespace quendal {
namespace {

// These numbers must stay equal to FormCommand in res/resource_ids.h: 57600 is kCmdNewForm and
// 57665 is kCmdExit.
constexpr MenuEntry kFile[] = {
    {57600, "新規作成(&N)"},
    {57601, "開く(&O)"},
    {0, ""},
    {57603, "保存(&S)"},
    {57604, "名前を付けて保存(&A)"},
    {0, ""},
    {57665, "終了(&X)"},
};
constexpr MenuEntry kTools[] = {
    {32773, "Zovaro変換(&C)"},
};
constexpr MenuEntry kHelp[] = {
    {57670, "ﾍﾙﾌﾟ(&H)"},
    {0, ""},
    {57664, "ﾊﾞｰｼﾞｮﾝ情報(&A)"},
};
constexpr MenuPopup kPopups[] = {
    {"ﾌｧｲﾙ(&F)", kFile},
    {"ﾂｰﾙ(&T)", kTools},
    {"ﾍﾙﾌﾟ(&H)", kHelp},
};

constexpr MenuTemplate kMenu129{129, kPopups};

}  // namespace

// The pointer leads to static data, so it stays good for the whole run and must not be deleted.
const MenuTemplate* FindMenuTemplate(int id) { return id == kMenu129.id ? &kMenu129 : nullptr; }

}  // namespace quendal
