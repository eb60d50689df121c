#include "ui/menu_bar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <cstdio>
#include <cstdlib>

namespace quendal {

QMenuBar* MakeMenuBar(const MenuTemplate& menu, QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    for (const MenuPopup& popup : menu.popups) {
        QMenu* sub = bar->addMenu(QString::fromUtf8(popup.text));
        for (const MenuEntry& entry : popup.entries) {
            if (entry.command == 0) {
                sub->addSeparator();
                continue;
            }
            QAction* action = sub->addAction(QString::fromUtf8(entry.text));
            action->setData(entry.command);
        }
    }
    return bar;
}

QMenuBar* MakeMenuBar(int menuId, QWidget* parent) {
    const MenuTemplate* menu = FindMenuTemplate(menuId);
    if (!menu) {
        std::fprintf(stderr, "quendal: no menu template %d\n", menuId);
        std::abort();
    }
    return MakeMenuBar(*menu, parent);
}

}  // namespace quendal
