/*
 * Turns a list of menu descriptions into a GMenu model plus one GAction per leaf item, and carries
 * out what those actions ask for. set_menu_bar drops the previous actions and refills the model
 * through build, which recurses into submenus. On activation, an item with an id reports to the
 * caller's handler, while a standard item acts directly on the application, window or web view.
 * All handlers share one MenuContext, which set_menu_bar and bind_menu_window each fill in part
 * and may reach in either order.
 */
#include "platform/linux/gtk_parts.h"

namespace tarnovell::platform {

// Its address is the user data of every action's signal, so it must stay put while any action
// exists. The window and view come from bind_menu_window alone, so a menu rebuild leaves them in
// place.
struct MenuContext {
  GtkApplication* app = nullptr;
  GtkWidget* window = nullptr;  // none until the window exists
  WebKitWebView* view = nullptr;
  DesktopConfig config;
  MenuHandler on_menu;
  GtkWidget* about = nullptr;  // the About dialog while it is open
};

namespace {

// Serves plain and check items alike. Connecting a handler turns off GSimpleAction's own toggling
// of boolean state, so a check mark moves only when a rebuild passes a new checked value.
void on_item(GSimpleAction* action, GVariant*, gpointer data) {
  auto* ctx = static_cast<MenuContext*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(action), "tarnovell-id"));
  if (id) ctx->on_menu(id);
}

// Folds missing and empty text into null, so callers need one test to fall back. The pointer
// belongs to the action and must not be freed.
const char* action_text(GObject* action, const char* key) {
  const auto* text = static_cast<const char*>(g_object_get_data(action, key));
  return text && *text ? text : nullptr;
}

void on_about_destroyed(GtkWidget*, gpointer data) {
  static_cast<MenuContext*>(data)->about = nullptr;
}

// Any response closes the dialog, and destroying it then clears the context's pointer through
// on_about_destroyed.
void on_about_response(GtkDialog* dialog, gint, gpointer) {
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A dialog made anew at each opening, in the item's words (the page's language) over the
// desktop's: GTK's shared one keeps the words of its first opening. Its close button is GTK's,
// labelled in the desktop's language unless the item names it.
void show_about(MenuContext* ctx, GtkWindow* parent, GObject* action) {
  // Destroying the old dialog runs on_about_destroyed at once. This has to come before the new
  // pointer is stored, or that handler would wipe it.
  if (ctx->about) gtk_widget_destroy(ctx->about);
  const char* note = action_text(action, "tarnovell-note");
  GtkWidget* d = gtk_about_dialog_new();
  ctx->about = d;
  g_signal_connect(d, "destroy", G_CALLBACK(on_about_destroyed), ctx);
  g_signal_connect(d, "response", G_CALLBACK(on_about_response), nullptr);
  // The properties copy these strings, so a later rebuild may overwrite the config while the
  // dialog is open. An item with an empty note shows the config's comment.
  g_object_set(d, "logo", app_icon(), "program-name", ctx->config.title.c_str(), "version",
               ctx->config.version.c_str(), "comments", note ? note : ctx->config.comment.c_str(),
               "website", ctx->config.website.c_str(), "website-label",
               ctx->config.website_label.c_str(), nullptr);
  if (const char* title = action_text(action, "tarnovell-label"))
    gtk_window_set_title(GTK_WINDOW(d), title);
  if (const char* dismiss = action_text(action, "tarnovell-dismiss")) {
    GtkWidget* close = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_DELETE_EVENT);
    if (close && GTK_IS_BUTTON(close)) {
      // With underline on, an underscore marks the access key: "_Close" shows as Close and answers
      // to Alt+C.
      gtk_button_set_label(GTK_BUTTON(close), dismiss);
      gtk_button_set_use_underline(GTK_BUTTON(close), TRUE);
    }
  }
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(d), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(d), TRUE);
  }
  gtk_window_present(GTK_WINDOW(d));
}

void on_standard(GSimpleAction* action, GVariant*, gpointer data) {
  auto* ctx = static_cast<MenuContext*>(data);
  auto which = static_cast<StandardItem>(
      GPOINTER_TO_INT(g_object_get_data(G_OBJECT(action), "tarnovell-standard")));
  // Quit and About need no window; everything else acts on the window or its page.
  bool needs_window = which != StandardItem::quit && which != StandardItem::about;
  // Before bind_menu_window has supplied both pointers, these items do nothing.
  if (needs_window && (!ctx->window || !ctx->view)) return;
  GtkWindow* w = ctx->window ? GTK_WINDOW(ctx->window) : nullptr;
  switch (which) {
    case StandardItem::about:
      show_about(ctx, w, G_OBJECT(action));
      break;
    case StandardItem::quit:
      // Ends the main loop without asking the window, unlike close_window below, which goes
      // through the window's delete-event and can be stopped there.
      g_application_quit(G_APPLICATION(ctx->app));
      break;
    case StandardItem::undo:
      webkit_web_view_execute_editing_command(ctx->view, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case StandardItem::redo:
      webkit_web_view_execute_editing_command(ctx->view, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case StandardItem::cut:
      webkit_web_view_execute_editing_command(ctx->view, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case StandardItem::copy:
      webkit_web_view_execute_editing_command(ctx->view, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case StandardItem::paste:
      webkit_web_view_execute_editing_command(ctx->view, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case StandardItem::select_all:
      webkit_web_view_execute_editing_command(ctx->view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case StandardItem::fullscreen: {
      // The state is read from the window itself, so a change made by the window manager is
      // respected. An unrealized window has no GdkWindow and counts as not fullscreen.
      GdkWindow* gw = gtk_widget_get_window(ctx->window);
      bool full = gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_FULLSCREEN);
      full ? gtk_window_unfullscreen(w) : gtk_window_fullscreen(w);
      break;
    }
    case StandardItem::minimize:
      gtk_window_iconify(w);
      break;
    case StandardItem::zoom:
      gtk_window_is_maximized(w) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
      break;
    case StandardItem::close_window:
      gtk_window_close(w);
      break;
  }
}

// The editing keys belong to the web view, which handles them in text fields natively.
bool is_editing(StandardItem s) {
  return s == StandardItem::undo || s == StandardItem::redo || s == StandardItem::cut ||
         s == StandardItem::copy || s == StandardItem::paste || s == StandardItem::select_all;
}

// These names become part of action names, so each must be distinct and limited to letters,
// digits, dashes and dots.
const char* standard_name(StandardItem s) {
  switch (s) {
    case StandardItem::about:
      return "about";
    case StandardItem::quit:
      return "quit";
    case StandardItem::undo:
      return "undo";
    case StandardItem::redo:
      return "redo";
    case StandardItem::cut:
      return "cut";
    case StandardItem::copy:
      return "copy";
    case StandardItem::paste:
      return "paste";
    case StandardItem::select_all:
      return "select-all";
    case StandardItem::fullscreen:
      return "fullscreen";
    case StandardItem::minimize:
      return "minimize";
    case StandardItem::zoom:
      return "zoom";
    case StandardItem::close_window:
      return "close-window";
  }
  return "unknown";
}

// Actions are named after their item ("menu-lock", "std-quit"), so they keep their names from
// one rebuild to the next.
std::string action_name(const MenuItem& item) {
  // A standard item must have its standard value set, as it is dereferenced here. The prefixes
  // keep the two kinds apart: an item with id "quit" becomes "menu-quit" and cannot displace
  // "std-quit".
  return item.kind == MenuItem::Kind::standard ? std::string("std-") + standard_name(*item.standard)
                                               : "menu-" + item.id;
}

// Returns a new reference the caller must release. Separators split the items into sections: A, B,
// separator, C gives one section with A and B and another with C, and GTK draws the line between
// them.
GMenu* build(const std::vector<MenuItem>& items, MenuBar& bar, MenuContext* ctx) {
  GMenu* menu = g_menu_new();
  GMenu* section = g_menu_new();
  auto flush = [&] {
    // Skipping an empty section means leading, trailing or doubled separators add nothing.
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    }
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const auto& item : items) {
    if (item.kind == MenuItem::Kind::separator) {
      flush();
      continue;
    }
    if (item.kind == MenuItem::Kind::submenu) {
      // The child shares the same bar, so actions at any depth land in one list and are removed
      // together on rebuild.
      GMenu* sub = build(item.children, bar, ctx);
      g_menu_append_submenu(section, item.label.c_str(), G_MENU_MODEL(sub));
      g_object_unref(sub);
      continue;
    }
    std::string name = action_name(item);
    GSimpleAction* action = item.kind == MenuItem::Kind::check
                                ? g_simple_action_new_stateful(name.c_str(), nullptr,
                                                               g_variant_new_boolean(item.checked))
                                : g_simple_action_new(name.c_str(), nullptr);
    g_simple_action_set_enabled(action, item.enabled);
    if (item.kind == MenuItem::Kind::standard) {
      // An enumerator equal to 0 is stored as a null pointer and still reads back as 0 in
      // on_standard.
      g_object_set_data(G_OBJECT(action), "tarnovell-standard",
                        GINT_TO_POINTER(static_cast<int>(*item.standard)));
      // Copied because the action outlives this call's items; g_free runs when the action goes or
      // the value is replaced.
      g_object_set_data_full(G_OBJECT(action), "tarnovell-label", g_strdup(item.label.c_str()),
                             g_free);
      g_object_set_data_full(G_OBJECT(action), "tarnovell-note", g_strdup(item.note.c_str()),
                             g_free);
      g_object_set_data_full(G_OBJECT(action), "tarnovell-dismiss", g_strdup(item.dismiss.c_str()),
                             g_free);
      g_signal_connect(action, "activate", G_CALLBACK(on_standard), ctx);
    } else {
      g_object_set_data_full(G_OBJECT(action), "tarnovell-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(action, "activate", G_CALLBACK(on_item), ctx);
    }
    // The map takes its own reference and replaces any action of the same name, so two items
    // sharing an id both trigger the later one.
    g_action_map_add_action(G_ACTION_MAP(ctx->app), G_ACTION(action));
    g_object_unref(action);
    bar.actions.push_back(name);

    // "app." names the application's action group: id "lock" gives action "menu-lock" and menu
    // target "app.menu-lock".
    std::string detailed = "app." + name;
    bool accel = !item.accel.empty() && !(item.standard && is_editing(*item.standard));
    // The list ends at the first null, so an item without an accelerator sets an empty list, which
    // clears any earlier keys.
    const char* accels[] = {accel ? item.accel.c_str() : nullptr, nullptr};
    gtk_application_set_accels_for_action(ctx->app, detailed.c_str(), accels);
    g_menu_append(section, item.label.c_str(), detailed.c_str());
  }
  // Adds the items after the last separator; the fresh empty section that flush leaves behind is
  // then released.
  flush();
  g_object_unref(section);
  return menu;
}

}  // namespace

void set_menu_bar(MenuBar& bar, GtkApplication* app, const std::vector<Menu>& menus,
                  const DesktopConfig& config, const MenuHandler& on_menu) {
  // One context for the run; the actions point at it and are all replaced on each rebuild.
  if (!bar.context) bar.context = new MenuContext;
  MenuContext* ctx = bar.context;
  ctx->app = app;
  ctx->config = config;
  ctx->on_menu = on_menu;

  // Old actions go before new ones are built: names repeat across rebuilds, so removing them
  // afterwards would delete the replacements. Keys are cleared too, since they are held by name
  // and would outlast an item that is gone.
  for (const auto& name : bar.actions) {
    g_action_map_remove_action(G_ACTION_MAP(app), name.c_str());
    std::string detailed = "app." + name;
    const char* none[] = {nullptr};
    gtk_application_set_accels_for_action(app, detailed.c_str(), none);
  }
  bar.actions.clear();

  // One model for the run, refilled: the window's menu bar keeps showing the model it was given
  // first, so a new model would change only what the session bus exports.
  if (!bar.top) {
    bar.top = g_menu_new();
    gtk_application_set_menubar(app, G_MENU_MODEL(bar.top));
  } else {
    g_menu_remove_all(bar.top);
  }
  for (const auto& m : menus) {
    GMenu* sub = build(m.items, bar, ctx);
    g_menu_append_submenu(bar.top, m.title.c_str(), G_MENU_MODEL(sub));
    // The model holds its own reference, so the submenu lives until the next g_menu_remove_all.
    g_object_unref(sub);
  }
}

// No reference is taken, so both pointers must stay valid while menu actions can fire. Passing
// null for either disables the standard items that need a window.
void bind_menu_window(MenuBar& bar, GtkWidget* window, WebKitWebView* view) {
  if (!bar.context) bar.context = new MenuContext;
  bar.context->window = window;
  bar.context->view = view;
}

}  // namespace tarnovell::platform
