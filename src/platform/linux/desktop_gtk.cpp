// The GTK backend of the desktop application: GtkApplication, the window with its WebKit web
// view, the page's scheme, the bridge and the shell operations.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/assets.h"
#include "platform/desktop_app.h"
#include "platform/linux/gtk_parts.h"

namespace tarnovell::platform {

extern const char* const kBridgeScript;

namespace {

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
  std::map<std::uint64_t, std::string> listeners;
  std::uint64_t next_listener = 1;
  // The page's context menus by handle; the page never releases them.
  std::map<std::uint64_t, std::vector<ContextItem>> context_menus;
  std::uint64_t next_menu = 1;
  MenuBar menus;
  Tray tray;
  PowerWatch power;
};

std::string fill(std::string text, std::string_view name, std::string_view value) {
  // Built by appending: GCC 12 warns falsely on "{" + name + "}" at -O3.
  std::string mark;
  mark.reserve(name.size() + 2);
  mark.push_back('{');
  mark.append(name);
  mark.push_back('}');
  auto at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), value);
  return text;
}

// ---- main thread jobs ------------------------------------------------------------------------

gboolean run_job(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

void post_to_main(std::function<void()> job) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)),
                  delete_job);
}

// ---- events to the page ----------------------------------------------------------------------

void emit(App* app, std::string_view name, const Json& payload) {
  if (!app->view) return;
  std::string script = "window.__tarnovellDeliver && window.__tarnovellDeliver(" +
                       json_compact(Json(std::string(name))) + "," + json_compact(payload) + ")";
  webkit_web_view_evaluate_javascript(app->view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void show_main_window(App* app) {
  if (!app->window) return;
  gtk_window_deiconify(GTK_WINDOW(app->window));
  gtk_widget_show(app->window);
  gtk_window_present(GTK_WINDOW(app->window));
}

// ---- replies ---------------------------------------------------------------------------------

struct ReplyTarget {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// A reply channel usable once from any thread; the answer is handed to the main thread, where
// the web view's objects live.
std::function<void(bool, Json)> make_reply(WebKitScriptMessageReply* reply, JSCContext* ctx) {
  auto target = std::make_shared<std::atomic<ReplyTarget*>>(
      new ReplyTarget{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(ctx))});
  return [target](bool ok, Json value) {
    ReplyTarget* t = target->exchange(nullptr);
    if (!t) return;
    std::string text = json_compact(Json{{"ok", ok}, {"value", std::move(value)}});
    post_to_main([t, text = std::move(text)] {
      JSCValue* v = jsc_value_new_from_json(t->context, text.c_str());
      webkit_script_message_reply_return_value(t->reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(t->reply);
      g_object_unref(t->context);
      delete t;
    });
  };
}

// ---- context menus ---------------------------------------------------------------------------

// Reads [{id, text, enabled?} | null, ...]; nullopt when the shape is wrong.
std::optional<std::vector<ContextItem>> context_items(const Json& args) {
  if (!args.is_object() || !args.contains("items") || !args["items"].is_array())
    return std::nullopt;
  std::vector<ContextItem> items;
  for (const auto& v : args["items"]) {
    if (v.is_null()) {
      items.push_back({});
      continue;
    }
    if (!v.is_object() || !v.contains("id") || !v["id"].is_string() ||
        v["id"].get<std::string>().empty() || !v.contains("text") || !v["text"].is_string()) {
      return std::nullopt;
    }
    ContextItem item{v["id"].get<std::string>(), v["text"].get<std::string>(), true};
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
    auto* popup = static_cast<Popup*>(p);
    g_object_unref(popup->menu);
    delete popup;
  });
}

void popup_context_menu(App* app, const std::vector<ContextItem>& items,
                        const std::function<void(bool, Json)>& reply) {
  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  auto* popup = new Popup{reply, menu};
  for (const auto& item : items) {
    GtkWidget* w = item.id.empty() ? gtk_separator_menu_item_new()
                                   : gtk_menu_item_new_with_label(item.text.c_str());
    if (!item.id.empty()) {
      gtk_widget_set_sensitive(w, item.enabled);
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
  GdkRectangle at = {x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu), target, &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
}

// ---- shell operations ------------------------------------------------------------------------

void shell_operation(App* app, const std::string& op, const Json& args,
                     const std::function<void(bool, Json)>& reply) {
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
    return reply(true, nullptr);
  }
  if (op == "event.emit" || op == "event.emit_to") {
    auto ev = str("event");
    if (!ev) return reply(false, op + ": event");
    if (op == "event.emit_to" && str("target") != "main") return reply(true, nullptr);
    Json payload = args.is_object() && args.contains("payload") ? args["payload"] : Json(nullptr);
    emit(app, *ev, payload);
    return reply(true, nullptr);
  }
  if (op == "menu.new") {
    auto items = context_items(args);
    if (!items) return reply(false, "menu.new: items");
    std::uint64_t id = app->next_menu++;
    app->context_menus[id] = std::move(*items);
    return reply(true, id);
  }
  if (op == "menu.popup") {
    if (!args.is_object() || !args.contains("rid") || !args["rid"].is_number_unsigned()) {
      return reply(false, "menu.popup: rid");
    }
    auto it = app->context_menus.find(args["rid"].get<std::uint64_t>());
    if (it == app->context_menus.end()) return reply(false, "menu.popup: rid");
    popup_context_menu(app, it->second, reply);
    return;
  }
  if (op == "opener.open_url") {
    auto url = str("url");
    if (!url || !app->cfg.url_allowed(*url)) return reply(false, app->cfg.url_refused_text);
    GError* err = nullptr;
    if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &err)) {
      std::string why = err ? err->message : "";
      g_clear_error(&err);
      return reply(false, why);
    }
    return reply(true, nullptr);
  }
  if (op == "webview.set_zoom") {
    if (!args.is_object() || !args.contains("value") || !args["value"].is_number()) {
      return reply(false, "webview.set_zoom: value");
    }
    double z = args["value"].get<double>();
    if (!(z >= 0.25 && z <= 5.0)) return reply(false, "webview.set_zoom: value");
    webkit_web_view_set_zoom_level(app->view, z);
    return reply(true, nullptr);
  }
  if (op == "window.inner_size") {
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
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(app->window), 1, x, y, GDK_CURRENT_TIME);
    return reply(true, nullptr);
  }
  reply(false, fill(app->cfg.operation_unavailable_text, "op", op));
}

// ---- the bridge ------------------------------------------------------------------------------

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  App* app = static_cast<App*>(data);
  auto respond = make_reply(reply, jsc_value_get_context(value));
  char* raw = jsc_value_to_json(value, 0);
  auto doc = parse_json_strict(raw ? raw : "");
  g_free(raw);
  if (!doc || !doc->is_object() || !doc->contains("cmd") || !(*doc)["cmd"].is_string()) {
    respond(false, "bridge: malformed call");
    return TRUE;
  }
  std::string cmd = (*doc)["cmd"].get<std::string>();
  Json args = doc->contains("args") ? (*doc)["args"] : Json::object();
  const std::string& prefix = app->cfg.shell_operation_prefix;
  if (cmd.compare(0, prefix.size(), prefix) == 0) {
    std::string op = cmd.substr(prefix.size());
    if (!app->cfg.shell_operation_allowed(op)) {
      respond(false, fill(app->cfg.operation_refused_text, "op", op));
    } else {
      shell_operation(app, op, args, respond);
    }
    return TRUE;
  }
  if (!app->h.on_call(BridgeCall{cmd, std::move(args), respond})) {
    respond(false, fill(app->cfg.command_unknown_text, "command", cmd));
  }
  return TRUE;
}

// ---- the page's scheme -----------------------------------------------------------------------

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  App* app = static_cast<App*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = load_asset(path && *path && std::string_view(path) != "/" ? path : "/index.html");
  if (!asset) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  auto* bytes = new std::string(std::move(asset->bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  std::string type(asset->content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              app->cfg.content_security_policy.c_str());
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

// ---- what the page may not do ----------------------------------------------------------------

bool own_page(const App* app, const char* uri) {
  if (!uri) return false;
  std::string u(uri);
  std::string origin = app->cfg.scheme + "://app/";
  return u.compare(0, origin.size(), origin) == 0 || u == "about:blank";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  App* app = static_cast<App*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!own_page(app, uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // window.open opens nothing
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// ---- dropped files: taken by the shell, never opened as a page -------------------------------

gboolean on_drag_motion(GtkWidget*, GdkDragContext* ctx, gint, gint, guint time, gpointer) {
  gdk_drag_status(ctx, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* ctx, gint, gint, guint time, gpointer) {
  gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* ctx, gint, gint,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
  App* app = static_cast<App*>(data);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = uris; *u; ++u) {
      if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.emplace_back(file);
        g_free(file);
      }
    }
    g_strfreev(uris);
  }
  gtk_drag_finish(ctx, TRUE, FALSE, time);
  app->h.on_files_dropped(paths);
}

// ---- automation ------------------------------------------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  App* app = static_cast<App*>(data);
  show_main_window(app);
  return app->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  App* app = static_cast<App*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->cfg.title.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), app);
}

// ---- first paint, for the start-up benchmark ------------------------------------------------

void on_after_paint(GdkFrameClock* clock, gpointer data) {
  std::fputs("first-paint\n", stderr);
  std::fflush(stderr);
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_after_paint), data);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view));
  if (!clock) return;
  g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), nullptr);
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

// A new page starts without listeners: those of the old one went with it.
void on_page_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) static_cast<App*>(data)->listeners.clear();
}

// ---- the window ------------------------------------------------------------------------------

gboolean on_delete(GtkWidget* w, GdkEvent*, gpointer data) {
  App* app = static_cast<App*>(data);
  gtk_widget_hide(w);
  app->h.on_close_requested();
  return TRUE;
}

void create_window(App* app, const std::filesystem::path& web_dir) {
  std::string data_dir = (web_dir / "data").string();
  std::string cache_dir = (web_dir / "cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  app->context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  webkit_web_context_register_uri_scheme(app->context, app->cfg.scheme.c_str(), on_scheme_request,
                                         app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app->context);
  webkit_security_manager_register_uri_scheme_as_secure(security, app->cfg.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app->cfg.scheme.c_str());
  if (app->automation) {
    webkit_web_context_set_automation_allowed(app->context, TRUE);
    g_signal_connect(app->context, "automation-started", G_CALLBACK(on_automation_started), app);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string allow = app->cfg.scheme + "://app/*";
  const char* const allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-with-reply-received::tarnovell",
                   G_CALLBACK(on_script_message), app);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "tarnovell",
                                                                         nullptr);

  WebKitSettings* settings = webkit_settings_new();
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  app->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app->context,
                                           "user-content-manager", content, "settings", settings,
                                           "is-controlled-by-automation",
                                           app->automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  GdkRGBA black = {0, 0, 0, 1};
  webkit_web_view_set_background_color(app->view, &black);

  g_signal_connect(app->view, "decide-policy", G_CALLBACK(on_decide_policy), app);
  g_signal_connect(app->view, "load-changed", G_CALLBACK(on_page_load), app);
  if (std::getenv("TARNOVELL_REPORT_FIRST_PAINT")) {
    g_signal_connect(app->view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  }
  g_signal_connect(app->view, "create", G_CALLBACK(on_create), app);
  g_signal_connect(app->view, "permission-request", G_CALLBACK(on_permission_request), app);
  g_signal_connect(app->view, "drag-motion", G_CALLBACK(on_drag_motion), app);
  g_signal_connect(app->view, "drag-drop", G_CALLBACK(on_drag_drop), app);
  g_signal_connect(app->view, "drag-data-received", G_CALLBACK(on_drag_data_received), app);

  app->window = gtk_application_window_new(app->gtk);
  gtk_window_set_title(GTK_WINDOW(app->window), app->cfg.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(app->window), app->cfg.width, app->cfg.height);
  GdkGeometry geometry{};
  geometry.min_width = app->cfg.min_width;
  geometry.min_height = app->cfg.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(app->window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(app->window), TRUE);
  gtk_container_add(GTK_CONTAINER(app->window), GTK_WIDGET(app->view));
  g_signal_connect(app->window, "delete-event", G_CALLBACK(on_delete), app);
  gtk_widget_show(GTK_WIDGET(app->view));

  webkit_web_view_load_uri(app->view, app->cfg.start_url.c_str());
}

// ---- the application -------------------------------------------------------------------------

gint on_local_options(GApplication*, GVariantDict* options, gpointer data) {
  App* app = static_cast<App*>(data);
  app->automation = g_variant_dict_contains(options, "automation");
  return -1;
}

void on_startup(GApplication*, gpointer data) {
  App* app = static_cast<App*>(data);
  auto web_dir = app->h.setup(app->backend);
  if (!web_dir) {
    std::fputs("tarnovell: start-up failed\n", stderr);
    std::abort();
  }
  create_window(app, *web_dir);
  app->power = start_power_watch([app] { app->h.on_system_lock(); });
  app->ready = true;
}

void on_activate(GApplication*, gpointer data) {
  show_main_window(static_cast<App*>(data));
}

void on_open(GApplication*, GFile** files, gint n, const gchar*, gpointer data) {
  App* app = static_cast<App*>(data);
  if (!gtk_widget_get_visible(app->window)) show_main_window(app);
  std::vector<std::string> uris;
  for (gint i = 0; i < n; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    if (uri) uris.emplace_back(uri);
    g_free(uri);
  }
  app->h.on_open(uris);
}

void on_shutdown(GApplication*, gpointer data) {
  App* app = static_cast<App*>(data);
  app->h.on_exit();
}

}  // namespace

int run_desktop(int argc, char** argv, const DesktopConfig& config, DesktopHandlers handlers) {
  static App app;  // lives for the process; GTK callbacks hold its address
  app.cfg = config;
  app.h = std::move(handlers);
  app.gtk = gtk_application_new(config.app_id.c_str(), G_APPLICATION_HANDLES_OPEN);
  GtkApplication* gtk = app.gtk;

  App* a = &app;
  Desktop& d = app.backend.desktop;
  d.post_to_main = post_to_main;
  d.emit = [a](std::string_view name, const Json& payload) { emit(a, name, payload); };
  d.show_main_window = [a] { show_main_window(a); };
  d.notify = [](const Notification& n) { show_notification(n); };
  d.play_payment_sound = [a] { play_payment_sound(a->window); };
  d.open_uri = [](std::string_view uri) {
    std::string u(uri);
    g_app_info_launch_default_for_uri(u.c_str(), nullptr, nullptr);
  };
  d.request_notification_permission = [] { request_notification_permission(); };
  app.backend.set_menu_bar = [a](const std::vector<Menu>& bar) {
    set_menu_bar(a->menus, a->gtk, a->window, a->view, bar, a->cfg, a->h.on_menu);
  };
  app.backend.show_tray = [a](const std::vector<MenuItem>& items) {
    show_tray(a->tray, a->gtk, items, a->h.on_menu);
  };
  app.backend.hide_tray = [a] { hide_tray(a->tray); };
  app.backend.tray_visible = [a] { return tray_visible(a->tray); };
  app.backend.reload_widgets = [gtk] {
    emit_widget_reload(g_application_get_dbus_connection(G_APPLICATION(gtk)));
  };

  const GOptionEntry entries[] = {
      {"automation", 0, 0, G_OPTION_ARG_NONE, nullptr, "Let WebKitWebDriver drive the window",
       nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  g_application_add_main_option_entries(G_APPLICATION(gtk), entries);
  g_signal_connect(gtk, "handle-local-options", G_CALLBACK(on_local_options), &app);
  g_signal_connect(gtk, "startup", G_CALLBACK(on_startup), &app);
  g_signal_connect(gtk, "activate", G_CALLBACK(on_activate), &app);
  g_signal_connect(gtk, "open", G_CALLBACK(on_open), &app);
  g_signal_connect(gtk, "shutdown", G_CALLBACK(on_shutdown), &app);
  int status = g_application_run(G_APPLICATION(gtk), argc, argv);
  return status;
}

}  // namespace tarnovell::platform
