// Finds a menu bar's action by its command id, as a person finds the menu item.
#pragma once

#include <QAction>
#include <QMenuBar>

namespace quendal::testing {

// The action of `command` in `bar`; nullptr when the bar has none.
inline QAction* CommandAction(const QMenuBar* bar, int command) {
    for (QAction* action : bar->findChildren<QAction*>()) {
        if (!action->isSeparator() && action->menu() == nullptr &&
            action->data().toInt() == command)
            return action;
    }
    return nullptr;
}

}  // namespace quendal::testing
