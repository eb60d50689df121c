// The mail settings window.
#include "res/dialog_template.h"
#include "res/resource_ids.h"

namespace quendal {
namespace {

using namespace ItemStyle;

// Tab follows this order: the fields top down, 参照... after its field, then 接続ﾃｽﾄ, OK, ｷｬﾝｾﾙ.
constexpr DialogItem kItems[] = {
    {kUnaddressedId, ItemKind::StaticText, "ﾒｰﾙｻｰﾊﾞｰ", kGroup, 7, 10, 50, 8},
    {kMailSettingsServer, ItemKind::Edit, "", kBorder | kTabStop | kAutoHScroll, 60, 8, 118, 14},
    {kUnaddressedId, ItemKind::StaticText, "ﾎﾟｰﾄ", kGroup, 7, 28, 50, 8},
    {kMailSettingsPort, ItemKind::Edit, "", kBorder | kTabStop | kNumber, 60, 26, 30, 14},
    {kUnaddressedId, ItemKind::StaticText, "接続の保護", kGroup, 7, 46, 50, 8},
    {kMailSettingsSecurity, ItemKind::DropDownList, "", kTabStop | kVScroll, 60, 44, 70, 60},
    {kUnaddressedId, ItemKind::StaticText, "ﾕｰｻﾞｰ名", kGroup, 7, 64, 50, 8},
    {kMailSettingsUser, ItemKind::Edit, "", kBorder | kTabStop | kAutoHScroll, 60, 62, 118, 14},
    {kUnaddressedId, ItemKind::StaticText, "CA証明書", kGroup, 7, 82, 50, 8},
    {kMailSettingsCaFile, ItemKind::Edit, "", kBorder | kTabStop | kAutoHScroll, 60, 80, 118, 14},
    {kMailSettingsCaBrowse, ItemKind::PushButton, "参照...", kTabStop, 186, 80, 50, 14},
    {kUnaddressedId, ItemKind::StaticText, "ｻｲﾝｲﾝ", kGroup, 7, 100, 50, 8},
    {kMailSettingsSignIn, ItemKind::DropDownList, "", kTabStop | kVScroll, 60, 98, 118, 70},
    {kUnaddressedId, ItemKind::StaticText, "ｸﾗｲｱﾝﾄID", kGroup, 7, 118, 50, 8},
    {kMailSettingsClientId, ItemKind::Edit, "", kBorder | kTabStop | kAutoHScroll, 60, 116, 176,
     14},
    {kUnaddressedId, ItemKind::StaticText, "ｼｰｸﾚｯﾄ", kGroup, 7, 136, 50, 8},
    {kMailSettingsClientSecret, ItemKind::Edit, "", kBorder | kTabStop | kAutoHScroll | kPassword,
     60, 134, 176, 14},
    {kUnaddressedId, ItemKind::StaticText, "認可URL", kGroup, 7, 154, 50, 8},
    {kMailSettingsAuthUrl, ItemKind::Edit, "", kBorder | kTabStop | kAutoHScroll, 60, 152, 176, 14},
    {kUnaddressedId, ItemKind::StaticText, "ﾄｰｸﾝURL", kGroup, 7, 172, 50, 8},
    {kMailSettingsTokenUrl, ItemKind::Edit, "", kBorder | kTabStop | kAutoHScroll, 60, 170, 176,
     14},
    {kUnaddressedId, ItemKind::StaticText, "ｽｺｰﾌﾟ", kGroup, 7, 190, 50, 8},
    {kMailSettingsScope, ItemKind::Edit, "", kBorder | kTabStop | kAutoHScroll, 60, 188, 176, 14},
    {kMailSettingsTest, ItemKind::PushButton, "接続ﾃｽﾄ", kTabStop, 186, 62, 50, 14},
    {kOkButton, ItemKind::DefaultPushButton, "OK", kTabStop | kGroup, 186, 7, 50, 14},
    {kCancelButton, ItemKind::PushButton, "ｷｬﾝｾﾙ", kTabStop, 186, 24, 50, 14},
    {kUnaddressedId, ItemKind::StaticText, "ﾕｰｻﾞｰ名が空のときはｻｲﾝｲﾝしません。", kGroup, 60, 206,
     176, 8},
    {kUnaddressedId, ItemKind::StaticText, "ﾊﾟｽﾜｰﾄﾞは送信のときにお聞きします。", kGroup, 60, 217,
     176, 8},
    {kUnaddressedId, ItemKind::StaticText, "OAuthではﾌﾞﾗｳｻﾞでｻｲﾝｲﾝします。", kGroup, 60, 228, 176,
     8},
    {kUnaddressedId, ItemKind::StaticText, "CA証明書は自分で立てたｻｰﾊﾞｰのときだけ指定します。",
     kGroup, 60, 239, 176, 8},
};

}  // namespace

// The template is built on the first call and handed out by reference, so later calls return the
// same object and its address stays good for the rest of the run. The order of kItems is a matter
// of its own, apart from position: 接続ﾃｽﾄ sits at 62, beside the user name, yet is listed after the
// scope field at 188 so that Tab reaches it last of the settings. Moving an item in the window
// means changing its numbers; moving its line changes the Tab order.
const DialogTemplate& MailSettingsDialogTemplate() {
    // The size has to follow the items. The right edge of the widest row is 60 + 176 = 236, the
    // same as the buttons' 186 + 50, and the last hint ends at 239 + 8 = 247, so 243 by 253 leaves
    // margins of 7 and 6. Rows are 18 apart, with each label 2 below the top of its field. A new
    // row therefore pushes the four hints down and makes the window 18 taller.
    static const DialogTemplate dialog{kMailSettingsDialogId,
                                       "ﾒｰﾙ設定",
                                       243,
                                       253,
                                       9,
                                       DialogStyle::kCaption | DialogStyle::kSystemMenu,
                                       0,
                                       kItems};
    return dialog;
}

}  // namespace quendal
