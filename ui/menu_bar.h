// Menu bars built from the menu templates in res/.
#pragma once

#include "res/menu_template.h"

class QMenuBar;
class QWidget;

namespace quendal {

// Every command item's action carries its command id as data; QMenuBar::triggered reports it.
QMenuBar* MakeMenuBar(const MenuTemplate& menu, QWidget* parent = nullptr);
// Aborts when no menu has this id: the templates are compiled in.
QMenuBar* MakeMenuBar(int menuId, QWidget* parent = nullptr);

}  // namespace quendal
