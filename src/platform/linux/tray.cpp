/*
 * Shows a status icon with a menu whose items call back into the application or quit it. The Tray
 * object passed in keeps the indicator and its menu between calls, and a null indicator means
 * hidden. The first show_tray builds both, later calls just refill the menu, and hide_tray
 * releases them so that the next show starts afresh.
 */
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/gtk_parts.h"

namespace tarnovell::platform {

extern const unsigned char kTrayIconPng[];
extern const unsigned long kTrayIconPngSize;

namespace {

// Belongs to one item's signal connection, whose destroy function deletes it when the item goes
// away. Id and handler are copies, so the caller's list need not outlive the call.
struct TrayItemData {
  std::string id;
  MenuHandler on_menu;
};

void on_tray_item(GtkMenuItem*, gpointer data) {
  auto* d = static_cast<TrayItemData*>(data);
  d->on_menu(d->id);
}

void on_tray_quit(GtkMenuItem*, gpointer app) {
  g_application_quit(G_APPLICATION(app));
}

// Fills the indicator's one menu in place: the indicator keeps the same menu object for its
// whole life (replacing it under the indicator's fallback has crashed it).
void fill_menu(GtkWidget* menu, GtkApplication* app, const std::vector<MenuItem>& items,
               const MenuHandler& on_menu) {
  GList* old = gtk_container_get_children(GTK_CONTAINER(menu));
  // The list is a separate copy of the menu's children, so destroying them while walking it leaves
  // the links intact.
  for (GList* l = old; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(old);
  for (const auto& item : items) {
    GtkWidget* w;
    if (item.kind == MenuItem::Kind::separator) {
      w = gtk_separator_menu_item_new();
    } else {
      w = gtk_menu_item_new_with_label(item.label.c_str());
      gtk_widget_set_sensitive(w, item.enabled);
      // Quit wins over an id: such an item ends the application and on_menu is not called. An item
      // with neither is shown without a handler.
      if (item.standard == StandardItem::quit) {
        g_signal_connect(w, "activate", G_CALLBACK(on_tray_quit), app);
      } else if (!item.id.empty()) {
        auto* d = new TrayItemData{item.id, on_menu};
        g_signal_connect_data(
            w, "activate", G_CALLBACK(on_tray_item), d,
            [](gpointer p, GClosure*) { delete static_cast<TrayItemData*>(p); }, GConnectFlags(0));
      }
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
  }
  gtk_widget_show_all(menu);
}

// The icon as a file: indicators take an absolute path as the icon's name. (A theme folder
// instead trips a fault in the indicator's own fallback to a status icon.)
std::string icon_file() {
  std::filesystem::path dir = std::filesystem::path(g_get_user_runtime_dir()) / "tarnovell-icons";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto file = dir / "tarnovell-tray.png";
  // A file already there is kept. The error_code overloads keep a failed directory or lookup from
  // throwing, and the path is returned in either case.
  if (!std::filesystem::exists(file, ec)) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(kTrayIconPng),
               static_cast<std::streamsize>(kTrayIconPngSize));
  }
  return file.string();
}

}  // namespace

void show_tray(Tray& tray, GtkApplication* app, const std::vector<MenuItem>& items,
               const MenuHandler& on_menu) {
  if (!tray.indicator) {
    AppIndicator* ind = app_indicator_new("tarnovell", icon_file().c_str(),
                                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_title(ind, "Tarnovell");
    app_indicator_set_status(ind, APP_INDICATOR_STATUS_ACTIVE);
    tray.indicator = ind;
    tray.menu = gtk_menu_new();
    // Takes the reference that hide_tray later drops.
    g_object_ref_sink(tray.menu);
    fill_menu(static_cast<GtkWidget*>(tray.menu), app, items, on_menu);
    app_indicator_set_menu(ind, GTK_MENU(tray.menu));
    return;
  }
  fill_menu(static_cast<GtkWidget*>(tray.menu), app, items, on_menu);
}

void hide_tray(Tray& tray) {
  if (!tray.indicator) return;
  auto* ind = static_cast<AppIndicator*>(tray.indicator);
  app_indicator_set_status(ind, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(ind);
  g_object_unref(tray.menu);
  tray.indicator = nullptr;
  tray.menu = nullptr;
}

bool tray_visible(const Tray& tray) {
  return tray.indicator != nullptr;
}

}  // namespace tarnovell::platform
