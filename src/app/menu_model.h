// The menu bar and the tray menu as plain data, built from the front-end's Ui state. The
// desktop backend turns them into widgets; the labels, enabled states and check marks are all
// decided here.
#pragma once

#include <vector>

#include "platform/menu.h"
#include "session/frontend_state.h"

namespace tarnovell {

using platform::Menu;
using platform::MenuItem;
using platform::StandardItem;

// Application, Wallet, Edit, View, Window and Help menus.
std::vector<Menu> build_menu_bar(const Ui& ui);

// Status lines, the open/unlock item, receive and lock while unlocked, Quit.
std::vector<MenuItem> build_tray_menu(const Ui& ui);

}  // namespace tarnovell
