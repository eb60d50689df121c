// The about box.
#include "res/dialog_template.h"
#include "res/resource_ids.h"

namespace quendal {
namespace {

using namespace ItemStyle;

// The items with kUnaddressedId are fixed decoration and labels, while the others can be reached
// by their ids. The labels stand left of their values: the memory label ends at 40 + 51 = 91 and
// its value starts at 96. Both link texts carry kNotify, without which a static text would not
// report clicks. The frame is 1 unit high and so draws a rule.
constexpr DialogItem kItems[] = {
    {kUnaddressedId, ItemKind::StaticIcon, "", kNone, 11, 17, 20, 20},
    {kAboutVersionText, ItemKind::StaticText, "", kGroup, 40, 16, 167, 8},
    {kAboutRightsText, ItemKind::StaticText, "", kGroup, 40, 31, 167, 8},
    {kOkButton, ItemKind::DefaultPushButton, "OK", kGroup | kTabStop, 216, 3, 43, 14},
    {kUnaddressedId, ItemKind::StaticText, "利用可能なメモリ", kGroup, 40, 48, 51, 8},
    {kAboutMemoryText, ItemKind::StaticText, "", kGroup, 96, 48, 72, 8},
    {kUnaddressedId, ItemKind::Frame, "", kSunken, 36, 60, 174, 1},
    {kAboutHomePageLink, ItemKind::StaticText, "https://quendal.example.net/",
     kNotify | kCenterImage | kGroup, 79, 72, 113, 8},
    {kAboutMailLink, ItemKind::StaticText, "mailto:dev@example.jp", kNotify | kCenterImage | kGroup,
     78, 87, 80, 8},
    {kUnaddressedId, ItemKind::StaticText, "ﾎｰﾑﾍﾟｰｼﾞ", kGroup, 42, 72, 31, 8},
    {kUnaddressedId, ItemKind::StaticText, "ﾒｰﾙ", kGroup, 42, 87, 14, 8},
};

}  // namespace

const DialogTemplate& AboutDialogTemplate() {
    // The template is static because callers get a reference and FindDialogTemplate hands out its
    // address.
    static const DialogTemplate dialog{kAboutDialogId,
                                       "ﾊﾞｰｼﾞｮﾝ情報",
                                       263,
                                       105,
                                       9,
                                       DialogStyle::kCaption | DialogStyle::kSystemMenu,
                                       0,
                                       kItems};
    return dialog;
}

}  // namespace quendal
