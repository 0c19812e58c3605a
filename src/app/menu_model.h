// The menu bar and the tray menu as plain data, built from the front-end's Ui state. The
// desktop backend turns them into widgets; the labels, enabled states and check marks are all
// decided here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"

namespace tarnovell {

// Items the desktop provides itself; they never reach the menu handler.
enum class StandardItem {
  about,
  quit,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  fullscreen,
  minimize,
  zoom,
  close_window,
};

struct MenuItem {
  enum class Kind { action, check, separator, submenu, standard };
  Kind kind = Kind::action;
  std::string id;  // what on_menu_event receives; empty for separators and standard items
  std::string label;
  std::string accel;  // GTK accelerator ("<Primary>r"); empty for none
  bool enabled = true;
  bool checked = false;
  std::optional<StandardItem> standard;
  std::vector<MenuItem> children;  // submenu items
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

// Application, Wallet, Edit, View, Window and Help menus.
std::vector<Menu> build_menu_bar(const Ui& ui);

// Status lines, the open/unlock item, receive and lock while unlocked, Quit.
std::vector<MenuItem> build_tray_menu(const Ui& ui);

}  // namespace tarnovell
