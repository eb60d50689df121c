// The main form window.
#include <iterator>

#include "res/dialog_template.h"
#include "res/resource_ids.h"

namespace quendal {
namespace {

using namespace ItemStyle;

// The style the single-line edits share; the comment edit sets its own flags because it also needs
// kMultiLine.
constexpr uint32_t kField = kBorder | kAutoHScroll | kTabStop;
constexpr int kNoId = kUnaddressedId;

constexpr DialogItem kItems[] = {
    {kFormNewKind, ItemKind::RadioButton, "新規", kTabStop | kGroup, 6, 13, 30, 10},
    {kFormChangeKind, ItemKind::RadioButton, "変更", kTabStop, 38, 13, 30, 10},
    {kNoId, ItemKind::GroupBox, "", kHidden, 3, 3, 69, 24},
    {kNoId, ItemKind::StaticText, "*ライブラリ作者番号PA?????\?(新規作者の場合は不要)", kGroup, 15,
     40, 159, 8},
    {kFormAuthorNumber, ItemKind::Edit, "", kField, 15, 51, 36, 14},
    {kNoId, ItemKind::StaticText, "*名前", kNone, 15, 70, 18, 8},
    {kFormName, ItemKind::Edit, "", kField, 15, 81, 90, 14},
    {kFormNameHidden, ItemKind::CheckBox, "非公開", kTabStop, 111, 83, 37, 10},
    {kNoId, ItemKind::StaticText, "*名前(よみ)", kNone, 15, 100, 35, 8},
    {kFormNameReading, ItemKind::Edit, "", kField, 15, 111, 90, 14},
    {kFormNameReadingHidden, ItemKind::CheckBox, "非公開", kTabStop, 111, 113, 37, 10},
    {kNoId, ItemKind::StaticText, "ハンドル", kNone, 15, 130, 25, 8},
    {kFormHandle1, ItemKind::Edit, "", kField, 15, 141, 90, 14},
    {kFormHandle1Hidden, ItemKind::CheckBox, "非公開", kTabStop, 111, 143, 37, 10},
    {kFormHandle2, ItemKind::Edit, "", kField, 15, 159, 90, 14},
    {kFormHandle2Hidden, ItemKind::CheckBox, "非公開", kTabStop, 111, 161, 37, 10},
    {kNoId, ItemKind::StaticText, "*メールアドレス", kNone, 15, 180, 46, 8},
    {kFormMail1, ItemKind::Edit, "", kField, 15, 191, 159, 14},
    {kFormMail1Hidden, ItemKind::CheckBox, "非公開", kTabStop, 177, 193, 37, 10},
    {kFormMail2, ItemKind::Edit, "", kField, 15, 209, 159, 14},
    {kFormMail2Hidden, ItemKind::CheckBox, "非公開", kTabStop, 177, 211, 37, 10},
    {kNoId, ItemKind::StaticText, "*ホームページアドレス（URL）", kNone, 15, 230, 86, 8},
    {kFormUrl1, ItemKind::Edit, "", kField, 15, 242, 159, 14},
    {kFormUrl1Hidden, ItemKind::CheckBox, "非公開", kTabStop, 177, 244, 37, 10},
    {kFormUrl2, ItemKind::Edit, "", kField, 15, 260, 159, 14},
    {kFormUrl2Hidden, ItemKind::CheckBox, "非公開", kTabStop, 177, 262, 37, 10},
    {kNoId, ItemKind::StaticText, "作者からの一言(250バイト,3行以内)", kNone, 15, 280, 105, 8},
    {kFormComment, ItemKind::Edit, "", kMultiLine | kAutoHScroll | kBorder | kTabStop, 15, 291, 402,
     30},
    {kNoId, ItemKind::StaticText, "*郵便番号", kNone, 240, 40, 32, 8},
    {kFormPostalCode, ItemKind::Edit, "", kField, 240, 51, 33, 14},
    {kNoId, ItemKind::StaticText, "*都道府県", kNone, 285, 40, 32, 8},
    {kFormPrefecture, ItemKind::DropDownList, "", kVScroll | kTabStop, 285, 51, 48, 273},
    {kNoId, ItemKind::StaticText, "*市区町村", kNone, 345, 40, 32, 8},
    {kFormCity, ItemKind::Edit, "", kField, 345, 51, 54, 14},
    {kNoId, ItemKind::StaticText, "*町名番地", kNone, 240, 70, 32, 8},
    {kFormStreet, ItemKind::Edit, "", kField, 240, 81, 141, 14},
    {kNoId, ItemKind::StaticText, "建物名", kNone, 240, 100, 22, 8},
    {kFormBuilding, ItemKind::Edit, "", kField, 240, 111, 141, 14},
    {kNoId, ItemKind::StaticText, "*電話番号", kNone, 240, 130, 32, 8},
    {kFormPhone, ItemKind::Edit, "", kField, 240, 141, 78, 14},
    {kNoId, ItemKind::StaticText, "登録ﾌｫｰﾑ ：", kNone, 356, 6, 37, 8},
    {kFormVersionLabel, ItemKind::StaticText, "01.02.27版", kNone, 393, 6, 33, 8},
    {kNoId, ItemKind::Frame, "", kSunken, 0, 0, 432, 1},
    {kNoId, ItemKind::Frame, "", kSunken, 228, 33, 1, 243},
    {kOkButton, ItemKind::PushButton, "OK", kHidden | kTabStop, 399, 21, 24, 14},
    {kNoId, ItemKind::GroupBox, "注意", kNone, 240, 171, 183, 99},
    {kNoId, ItemKind::StaticText, "１．*印がついている項目は、必須入力です。", kNone, 252, 190, 128,
     8},
    {kNoId, ItemKind::StaticText, "２．名前とハンドルは、両方とも非公開には出来ません。", kNone,
     252, 205, 161, 8},
    {kNoId, ItemKind::StaticText, "３．メールアドレスは、返送先を先頭に記入して下さい。", kNone,
     252, 220, 158, 8},
    {kNoId, ItemKind::StaticText,
     "４．Zovaroの仕様に準拠していますが、確実というわけで\n　　はありません。", kNoWrap, 252, 235,
     165, 20},
};

// Adding or removing an item stops the build until this count is changed too, so no row is lost
// unnoticed.
static_assert(std::size(kItems) == 50);

}  // namespace

const DialogTemplate& FormDialogTemplate() {
    // The client area is 431 by 333 units: the top rule of 432 spans its width, and the comment
    // edit, the lowest item apart from the open list, ends at 291 + 30 = 321. kFormMenuId is the
    // id that FindMenuTemplate knows, which ties this window to its menu bar. kAppWindow gives it
    // a taskbar button of its own.
    static const DialogTemplate dialog{
        kFormDialogId,
        "Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ",
        431,
        333,
        9,
        DialogStyle::kCaption | DialogStyle::kSystemMenu | DialogStyle::kAppWindow,
        kFormMenuId,
        kItems};
    return dialog;
}

}  // namespace quendal
