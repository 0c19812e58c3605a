// What the GTK backend's files share: the one application record and the functions one file
// offers the others. Main thread only, except post_to_main and the reply channels.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_fill.h"
#include "platform/desktop_app.h"
#include "platform/linux/gtk_parts.h"

namespace tarnovell::platform {

// One entry of a page's context menu; an empty id is a separator.
struct ContextItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct App {
  DesktopConfig cfg;
  DesktopHandlers h;
  DesktopBackend backend;
  GtkApplication* gtk = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  bool automation = false;
  bool ready = false;
  int exit_status = 0;
  std::map<std::uint64_t, std::string> listeners;
  std::uint64_t next_listener = 1;
  // The page's context menus by handle; the page never releases them.
  std::map<std::uint64_t, std::vector<ContextItem>> context_menus;
  std::uint64_t next_menu = 1;
  MenuBar menus;
  Tray tray;
  PowerWatch power;
};

// Runs a job on the main thread later; safe from any thread.
void post_to_main(std::function<void()> job);
// Sends an event to the page.
void emit(App* app, std::string_view name, const Json& payload);
void show_main_window(App* app);
// Creates the web context, the web view with its bridge and policies, and the window.
void create_window(App* app, const std::filesystem::path& web_dir);
// Answers one allowed shell operation through reply.
void shell_operation(App* app, const std::string& op, const Json& args,
                     const std::function<void(bool, Json)>& reply);

}  // namespace tarnovell::platform
