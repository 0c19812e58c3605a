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

#include "platform/desktop_app.h"
#include "platform/menu.h"
#include "session/desktop.h"

namespace tarnovell::platform {

using MenuHandler = std::function<void(const std::string& id)>;

// The application icon (256 px), loaded once and kept for the run; null if it cannot be read.
GdkPixbuf* app_icon();

struct MenuContext;
struct MenuBar {
  std::vector<std::string> actions;  // the actions of the current menus, removed on rebuild
  MenuContext* context = nullptr;    // what the actions act on; ours for the run
  GMenu* top = nullptr;              // the application's menu bar model, refilled on rebuild
};

// Replaces the application's menu bar. Items with an id report to `on_menu`; standard items act
// on the window and the web view given to bind_menu_window, and on nothing before that.
void set_menu_bar(MenuBar& bar, GtkApplication* app, const std::vector<Menu>& menus,
                  const DesktopConfig& config, const MenuHandler& on_menu);
// The window and web view the standard items act on from now on; the menu bar may be built
// before they exist.
void bind_menu_window(MenuBar& bar, GtkWidget* window, WebKitWebView* view);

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
