// The shell operations the page may call, and its context menus.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/secure.h"
#include "platform/linux/gtk_app.h"

namespace tarnovell::platform {

namespace {

// ---- context menus ---------------------------------------------------------------------------

// Reads [{id, text, enabled?} | null, ...]; nullopt when the shape is wrong.
std::optional<std::vector<ContextItem>> context_items(const Json& args) {
  if (!args.is_object() || !args.contains("items") || !args["items"].is_array())
    return std::nullopt;
  std::vector<ContextItem> items;
  for (const auto& v : args["items"]) {
    // A null entry becomes an item with an empty id, which popup_context_menu draws as a
    // separator. That is why an empty id on a real item is refused below.
    if (v.is_null()) {
      items.push_back({});
      continue;
    }
    if (!v.is_object() || !v.contains("id") || !v["id"].is_string() ||
        v["id"].get<std::string>().empty() || !v.contains("text") || !v["text"].is_string()) {
      return std::nullopt;
    }
    ContextItem item{v["id"].get<std::string>(), v["text"].get<std::string>(), true};
    // A missing flag leaves the item enabled; a flag of another type refuses the whole list, not
    // just this item.
    if (v.contains("enabled")) {
      if (!v["enabled"].is_boolean()) return std::nullopt;
      item.enabled = v["enabled"].get<bool>();
    }
    items.push_back(std::move(item));
  }
  return items;
}

// One shown context menu: answers with the chosen id, or null when it closes without a choice.
struct Popup {
  std::function<void(bool, Json)> reply;
  GtkWidget* menu = nullptr;
  // Set by the first answer. The idle callback runs after a choice too, and its null is then
  // dropped.
  bool answered = false;
};

void answer_popup(Popup* p, Json value) {
  if (p->answered) return;
  p->answered = true;
  p->reply(true, std::move(value));
}

void on_context_item(GtkMenuItem* item, gpointer data) {
  auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tarnovell-id"));
  answer_popup(static_cast<Popup*>(data), id ? Json(id) : Json(nullptr));
}

gboolean answer_dismissed(gpointer data) {
  answer_popup(static_cast<Popup*>(data), nullptr);
  return G_SOURCE_REMOVE;
}

void on_context_closed(GtkMenuShell*, gpointer data) {
  // A chosen item is activated after the menu closes; answer null only once that had its turn.
  g_idle_add_full(G_PRIORITY_LOW, answer_dismissed, data, [](gpointer p) {
    // GLib runs this after answer_dismissed has returned, when nothing uses the Popup any more.
    // The unref drops the reference that popup_context_menu took.
    auto* popup = static_cast<Popup*>(p);
    g_object_unref(popup->menu);
    delete popup;
  });
}

void popup_context_menu(App* app, const std::vector<ContextItem>& items,
                        const std::function<void(bool, Json)>& reply) {
  GtkWidget* menu = gtk_menu_new();
  // A new menu has a floating reference. Sinking it makes this code an owner, so the menu outlives
  // its own closing until the idle source is done.
  g_object_ref_sink(menu);
  auto* popup = new Popup{reply, menu};
  for (const auto& item : items) {
    GtkWidget* w = item.id.empty() ? gtk_separator_menu_item_new()
                                   : gtk_menu_item_new_with_label(item.text.c_str());
    if (!item.id.empty()) {
      gtk_widget_set_sensitive(w, item.enabled);
      // The item owns a copy of the id, freed along with it, so a choice does not depend on items,
      // which may change while the menu is open.
      g_object_set_data_full(G_OBJECT(w), "tarnovell-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(w, "activate", G_CALLBACK(on_context_item), popup);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
  }
  gtk_widget_show_all(menu);
  g_signal_connect(menu, "deactivate", G_CALLBACK(on_context_closed), popup);
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(app->view));
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(target)));
  int x = 0, y = 0;
  gdk_window_get_device_position(target, pointer, &x, &y, nullptr);
  // A one-pixel rectangle at the pointer, in the coordinates of the view's window, anchors the
  // menu's top left corner. With the pointer at (120, 80) the menu opens down and to the right
  // from there.
  GdkRectangle at = {x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu), target, &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
}

// ---- a pasted phrase -------------------------------------------------------------------------

// Clears the clipboard, then the primary selection, where it still holds the text whose SHA-256
// (lower-case hex) the page names; answers {clipboard, primary}: which of them was cleared. The
// page may only write the clipboard right after a key press or click, so a paste through the
// menus would leave the phrase there; and only a match is cleared, so text copied since stays.
struct PastedCheck {
  std::string sha256;
  std::function<void(bool, Json)> reply;
  Json cleared = Json::object();
};

void check_selection(PastedCheck* check, GdkAtom selection);

void on_selection_text(GtkClipboard* clipboard, const gchar* text, gpointer data) {
  auto* check = static_cast<PastedCheck*>(data);
  bool same = false;
  // A selection that is empty or holds no text gives null here; it counts as no match, is reported
  // as false and is left alone.
  if (text) {
    // The digest has to be taken before the wipe below, which destroys the text.
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text, -1);
    same = digest && check->sha256 == digest;
    g_free(digest);
    // GTK frees the text after this call; it may be the phrase, so it goes wiped.
    secure_wipe(const_cast<gchar*>(text), std::strlen(text));
  }
  if (same) gtk_clipboard_set_text(clipboard, "", 0);
  bool primary = gtk_clipboard_get_selection(clipboard) == GDK_SELECTION_PRIMARY;
  check->cleared[primary ? "primary" : "clipboard"] = same;
  // The clipboard's result starts the request for the primary selection with the same object; the
  // second result sends the reply and deletes it. Running them one after the other gives a single
  // reply and one clear point of release.
  if (!primary) return check_selection(check, GDK_SELECTION_PRIMARY);
  check->reply(true, std::move(check->cleared));
  delete check;
}

void check_selection(PastedCheck* check, GdkAtom selection) {
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(gdk_display_get_default(), selection);
  gtk_clipboard_request_text(clipboard, on_selection_text, check);
}

// Upper-case digits are refused because on_selection_text compares exactly and GLib writes its
// digest in lower case. Such a digest could never match, and the page would just be told that
// nothing was cleared.
bool is_sha256_hex(const std::string& s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

// ---- shell operations ------------------------------------------------------------------------

void shell_operation(App* app, const std::string& op, const Json& args,
                     const std::function<void(bool, Json)>& reply) {
  // Gives a string argument, or nullopt when args is no object, the key is missing or the value
  // has another type, so the operations below treat these cases alike.
  auto str = [&](const char* key) -> std::optional<std::string> {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (op == "app.version") return reply(true, app->cfg.version);
  if (op == "event.listen") {
    auto ev = str("event");
    if (!ev) return reply(false, "event.listen: event");
    std::uint64_t id = app->next_listener++;
    app->listeners[id] = *ev;
    return reply(true, id);
  }
  if (op == "event.unlisten") {
    if (args.is_object() && args.contains("id") && args["id"].is_number_unsigned()) {
      app->listeners.erase(args["id"].get<std::uint64_t>());
    }
    // A missing, malformed or unknown id is answered with success too, so a repeated unlisten gets
    // the same reply as the first.
    return reply(true, nullptr);
  }
  if (op == "event.emit" || op == "event.emit_to") {
    auto ev = str("event");
    if (!ev) return reply(false, op + ": event");
    // The only target is main. For an event addressed elsewhere, or one without a target, nothing
    // is sent and the page still gets success.
    if (op == "event.emit_to" && str("target") != "main") return reply(true, nullptr);
    Json payload = args.is_object() && args.contains("payload") ? args["payload"] : Json(nullptr);
    emit(app, *ev, payload);
    return reply(true, nullptr);
  }
  if (op == "menu.new") {
    auto items = context_items(args);
    if (!items) return reply(false, "menu.new: items");
    std::uint64_t id = app->next_menu++;
    // The page passes this id back as rid. The items stay stored after a popup, so the same menu
    // can be shown again.
    app->context_menus[id] = std::move(*items);
    return reply(true, id);
  }
  if (op == "menu.popup") {
    if (!args.is_object() || !args.contains("rid") || !args["rid"].is_number_unsigned()) {
      return reply(false, "menu.popup: rid");
    }
    auto it = app->context_menus.find(args["rid"].get<std::uint64_t>());
    if (it == app->context_menus.end()) return reply(false, "menu.popup: rid");
    // No reply is sent here: popup_context_menu keeps a copy of it and answers after a choice or
    // once the menu has closed.
    popup_context_menu(app, it->second, reply);
    return;
  }
  if (op == "opener.open_url") {
    auto url = str("url");
    // The check comes before anything reaches the desktop's URI handler. A missing url gets the
    // same refusal text as a forbidden one.
    if (!url || !app->cfg.url_allowed(*url)) return reply(false, app->cfg.url_refused_text);
    GError* err = nullptr;
    if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &err)) {
      std::string why = err ? err->message : "";
      g_clear_error(&err);
      return reply(false, why);
    }
    return reply(true, nullptr);
  }
  if (op == "clipboard.clear_pasted") {
    auto digest = str("sha256");
    if (!digest || !is_sha256_hex(*digest)) return reply(false, "clipboard.clear_pasted: sha256");
    // The object passes to the clipboard callbacks, and the answer comes from on_selection_text
    // after both selections were read.
    check_selection(new PastedCheck{*digest, reply}, GDK_SELECTION_CLIPBOARD);
    return;
  }
  if (op == "webview.set_zoom") {
    if (!args.is_object() || !args.contains("value") || !args["value"].is_number()) {
      return reply(false, "webview.set_zoom: value");
    }
    double z = args["value"].get<double>();
    // Both ends are allowed: 0.25 and 5.0 pass, 0.2 and 5.1 do not. The range is negated so that
    // NaN, for which both comparisons are false, is refused as well.
    if (!(z >= 0.25 && z <= 5.0)) return reply(false, "webview.set_zoom: value");
    webkit_web_view_set_zoom_level(app->view, z);
    return reply(true, nullptr);
  }
  if (op == "window.inner_size") {
    // GTK measures in logical pixels and the answer is in device pixels: a view of 800 by 600 at
    // scale 2 reports 1600 by 1200. The view is measured, so a menu bar in the window does not
    // count.
    int scale = gtk_widget_get_scale_factor(app->window);
    int w = gtk_widget_get_allocated_width(GTK_WIDGET(app->view));
    int hgt = gtk_widget_get_allocated_height(GTK_WIDGET(app->view));
    return reply(true, Json{{"width", w * scale}, {"height", hgt * scale}});
  }
  if (op == "window.scale_factor") {
    return reply(true, gtk_widget_get_scale_factor(app->window));
  }
  if (op == "window.set_theme") {
    auto theme = str("theme");
    // Light, dark, or null to follow the desktop (which here means the GTK default).
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 theme == "dark" ? TRUE : FALSE, nullptr);
    return reply(true, nullptr);
  }
  if (op == "window.start_dragging") {
    GdkDisplay* display = gtk_widget_get_display(app->window);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    // The move needs the pointer in root window coordinates, which this call gives. The 1 passed
    // below is the primary mouse button, the one held during the drag.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(app->window), 1, x, y, GDK_CURRENT_TIME);
    return reply(true, nullptr);
  }
  // Reached by a name that matches no branch above. Through the bridge, an operation needs both a
  // branch here and a place among the allowed names.
  reply(false, fill_text(app->cfg.operation_unavailable_text, "op", op));
}

}  // namespace tarnovell::platform
