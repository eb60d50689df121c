/*
 * Turns a menu template into a QMenuBar: one submenu for each popup and, in template order, one
 * action for each command entry. The overload taking an id looks the template up and hands it to
 * the other, which does the building. Each action gets its command id as data and the shortcuts
 * that KeysOf finds for it, so a receiver of the bar's triggered signal can tell commands apart by
 * data alone.
 */
#include "ui/menu_bar.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <cstdio>
#include <cstdlib>

#include "res/resource_ids.h"

namespace quendal {
namespace {

// The keys the desktop gives these commands, shown beside the entries; where the platform
// names none (Save As and Quit have no standard key on some), the usual ones.
QList<QKeySequence> KeysOf(int command) {
    auto standard = [](QKeySequence::StandardKey key, const char* usual) {
        // The platform may bind several keys to one command, and all of them are kept; the usual
        // key is a fallback for an empty list.
        QList<QKeySequence> keys = QKeySequence::keyBindings(key);
        if (keys.isEmpty()) keys << QKeySequence(QString::fromLatin1(usual));
        return keys;
    };
    switch (command) {
        case kCmdNewForm:
            return standard(QKeySequence::New, "Ctrl+N");
        case kCmdOpenForm:
            return standard(QKeySequence::Open, "Ctrl+O");
        case kCmdSaveForm:
            return standard(QKeySequence::Save, "Ctrl+S");
        case kCmdSaveFormAs:
            return standard(QKeySequence::SaveAs, "Ctrl+Shift+S");
        case kCmdExit:
            return standard(QKeySequence::Quit, "Ctrl+Q");
        case kCmdHelp:
            return standard(QKeySequence::HelpContents, "F1");
        default:
            return {};
    }
}

}  // namespace

QMenuBar* MakeMenuBar(const MenuTemplate& menu, QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    for (const MenuPopup& popup : menu.popups) {
        QMenu* sub = bar->addMenu(QString::fromUtf8(popup.text));
        for (const MenuEntry& entry : popup.entries) {
            // Command 0 marks a separator, so it cannot serve as the id of a real command.
            if (entry.command == 0) {
                sub->addSeparator();
                continue;
            }
            QAction* action = sub->addAction(QString::fromUtf8(entry.text));
            action->setData(entry.command);
            action->setShortcuts(KeysOf(entry.command));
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
