// Finds a window's menu action by its object name, as a person finds the menu item.
#pragma once

#include <QAction>
#include <QObject>

namespace quendal::testing {

// The action named `name` under `owner` (a window or its menu bar); nullptr when it has none.
inline QAction* MenuAction(const QObject* owner, const char* name) {
    return owner->findChild<QAction*>(QString::fromLatin1(name));
}

}  // namespace quendal::testing
