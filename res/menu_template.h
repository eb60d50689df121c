// Menu bars as data: popups of command items, in the order they are shown.
#pragma once

#include <span>

namespace quendal {

struct MenuEntry {
    int command;       // 0: a separator
    const char* text;  // UTF-8; "&" marks the access key
};

struct MenuPopup {
    const char* text;  // UTF-8
    std::span<const MenuEntry> entries;
};

struct MenuTemplate {
    int id;
    std::span<const MenuPopup> popups;
};

// The menu with this resource id; nullptr when there is none.
const MenuTemplate* FindMenuTemplate(int id);

}  // namespace quendal
