// Dialog templates as data: what a window holds, where, in dialog units.
#pragma once

#include <cstdint>
#include <span>

namespace quendal {

enum class ItemKind {
    PushButton,
    DefaultPushButton,
    RadioButton,  // automatic; radios between two group starts are exclusive
    CheckBox,     // automatic two-state
    GroupBox,
    Edit,          // single-line unless ItemStyle::MultiLine
    StaticText,    // left-aligned
    StaticIcon,    // the application icon
    Frame,         // grey frame; 1 unit high or wide draws a rule
    DropDownList,  // combo box without edit field; its height includes the dropped list
};

// Item style flags, named after what they do rather than after any platform's constants.
namespace ItemStyle {
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kTabStop = 1u << 0;
inline constexpr uint32_t kGroup = 1u << 1;   // starts a new group (radios, arrow keys)
inline constexpr uint32_t kHidden = 1u << 2;  // not visible
inline constexpr uint32_t kDisabled = 1u << 3;
inline constexpr uint32_t kBorder = 1u << 4;
inline constexpr uint32_t kMultiLine = 1u << 5;    // edit
inline constexpr uint32_t kReadOnly = 1u << 6;     // edit
inline constexpr uint32_t kAutoHScroll = 1u << 8;  // edit: multi-line ones then do not wrap
inline constexpr uint32_t kHScroll = 1u << 10;     // scroll bars
inline constexpr uint32_t kVScroll = 1u << 11;
inline constexpr uint32_t kNoWrap = 1u << 12;       // static text
inline constexpr uint32_t kNotify = 1u << 14;       // static: reports clicks, takes the mouse
inline constexpr uint32_t kCenterImage = 1u << 15;  // static: text centred vertically
inline constexpr uint32_t kSunken = 1u << 16;       // frame
inline constexpr uint32_t kPassword = 1u << 18;     // edit: every character shown as a mark
inline constexpr uint32_t kNumber = 1u << 19;       // edit: digits only
}  // namespace ItemStyle

// Dialog style flags.
namespace DialogStyle {
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kCaption = 1u << 1;
inline constexpr uint32_t kSystemMenu = 1u << 2;
inline constexpr uint32_t kMinimizeBox = 1u << 4;
inline constexpr uint32_t kMaximizeBox = 1u << 5;
inline constexpr uint32_t kAppWindow = 1u << 6;  // own taskbar button
}  // namespace DialogStyle

// The id that many items share and the code never addresses.
inline constexpr int kUnaddressedId = 65535;

struct DialogItem {
    int id;
    ItemKind kind;
    const char* text;  // UTF-8
    uint32_t style;
    int x, y, w, h;  // dialog units
};

struct DialogTemplate {
    int id;
    const char* caption;  // UTF-8
    int width, height;    // client area, dialog units
    int pointSize;
    uint32_t style;
    int menuId;  // 0: none
    std::span<const DialogItem> items;
};

// The template with this resource id; nullptr when there is none.
const DialogTemplate* FindDialogTemplate(int id);

// One per dialog file (res/about_dialog.cpp, ...); FindDialogTemplate lists them. An explicit
// list rather than self-registration, which a static library would drop at link time.
const DialogTemplate& AboutDialogTemplate();
const DialogTemplate& ConfirmDialogTemplate();
const DialogTemplate& MailServerDialogTemplate();
const DialogTemplate& MailSettingsDialogTemplate();
const DialogTemplate& PasswordDialogTemplate();

}  // namespace quendal
