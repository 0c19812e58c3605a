// The pieces of the GTK backend beside the window: menu bar, tray, notifications and sounds,
// the system's sleep and lock signals, and the widget's reload signal. Main thread only, except
// emit_widget_reload.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/desktop.h"
#include "platform/desktop_app.h"
#include "platform/menu.h"

namespace tarnovell::platform {

using MenuHandler = std::function<void(const std::string& id)>;

struct MenuBar {
  std::vector<std::string> actions;  // the actions of the current menus, removed on rebuild
};

// Replaces the application's menu bar. Items with an id report to `on_menu`; standard items act
// on the window and the web view themselves.
void set_menu_bar(MenuBar& bar, GtkApplication* app, GtkWidget* window, WebKitWebView* view,
                  const std::vector<Menu>& menus, const DesktopConfig& config,
                  const MenuHandler& on_menu);

struct Tray {
  void* indicator = nullptr;  // AppIndicator
  void* menu = nullptr;       // GtkMenu, ours for the indicator's life
};
void show_tray(Tray& tray, GtkApplication* app, const std::vector<MenuItem>& items,
               const MenuHandler& on_menu);
void hide_tray(Tray& tray);
bool tray_visible(const Tray& tray);

void show_notification(const Notification& n);
void play_payment_sound(GtkWidget* window);
void request_notification_permission();

// Emits the reload signal that tarnovell-widget listens for on the session bus. Any thread.
void emit_widget_reload(GDBusConnection* session_bus);

// Watches logind (sleep, with a delay inhibitor taken so the lock happens first; the session's
// Lock signal and its Active property) and the screen savers' ActiveChanged; calls `on_lock`
// on the main thread. Missing services are ignored.
struct PowerWatchState;
using PowerWatch = std::shared_ptr<PowerWatchState>;
PowerWatch start_power_watch(std::function<void()> on_lock);

}  // namespace tarnovell::platform
