// Menus as plain data: what the menu bar and the tray show. The core decides every label,
// enabled state and check mark; the desktop backend only draws them and reports choices.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnovell::platform {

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
  // What a standard item's own window says besides its title (the About dialog's line), in the
  // menu's language; empty for the desktop's default.
  std::string note;
  // The label of that window's close button ("_" before its access key), likewise.
  std::string dismiss;
  std::vector<MenuItem> children;  // submenu items
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

}  // namespace tarnovell::platform
