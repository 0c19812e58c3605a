// The web view: the page's scheme with the embedded files, the bridge, what the page may not
// do, dropped files and automation.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/heap.h"
#include "base/json.h"
#include "base/utf8.h"
#include "platform/assets.h"
#include "platform/bridge_message.h"
#include "platform/linux/gtk_app.h"

namespace tarnovell::platform {

extern const char* const kBridgeScript;

// ---- events to the page ----------------------------------------------------------------------

void emit(App* app, std::string_view name, const Json& payload) {
  if (!app->view) return;
  // Name and payload are written as JSON, which quotes and escapes them for the script: the name
  // ready with the payload 5 gives the arguments "ready",5. The && test turns the call into
  // nothing on a page where the function is not defined.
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

namespace {

// ---- replies ---------------------------------------------------------------------------------

struct ReplyTarget {
  // Both references are taken in make_reply and dropped in send, so a channel holds on to them
  // until it is answered.
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

gboolean release_heap_once(gpointer) {
  release_free_heap();
  return G_SOURCE_REMOVE;
}

// A reply channel usable once from any thread; the answer is handed to the main thread, where
// the web view's objects live.
std::function<void(SecureString)> make_reply(WebKitScriptMessageReply* reply, JSCContext* ctx) {
  auto target = std::make_shared<std::atomic<ReplyTarget*>>(
      new ReplyTarget{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(ctx))});
  return [target](SecureString reply_text) {
    // The exchange gives the target to the first caller. A second answer, even one from another
    // thread at the same moment, gets null and is dropped.
    ReplyTarget* t = target->exchange(nullptr);
    if (!t) return;
    // Wiped when the last copy of the job is dropped.
    auto text = std::make_shared<SecureString>(std::move(reply_text));
    // The page parses the text itself: handing WebKit a JSON document instead would build its
    // value here and copy it value by value into the page.
    auto send = [t, text] {
      // From bytes of known length: the text of a view of many megabytes becomes the page's
      // string several times faster than from a NUL-terminated one. Copied, so the text can go.
      GBytes* bytes = g_bytes_new_static(text->data(), text->size() - 1);
      // The last byte of the SecureString was left out of bytes above, so a text of 11 bytes gives
      // the page 10. The text must hold at least that one byte.
      JSCValue* v = jsc_value_new_string_from_bytes(t->context, bytes);
      g_bytes_unref(bytes);
      webkit_script_message_reply_return_value(t->reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(t->reply);
      g_object_unref(t->context);
      delete t;
    };
    // Once the text is gone (after this turn), its pages go back to the system.
    if (text->size() >= kLargeReplyBytes)
      g_idle_add_full(G_PRIORITY_LOW, release_heap_once, nullptr, nullptr);
    // On the main thread (the synchronous commands) the answer goes out in the same turn.
    if (g_main_context_is_owner(g_main_context_default())) {
      send();
    } else {
      post_to_main(std::move(send));
    }
  };
}

// ---- the bridge ------------------------------------------------------------------------------

// Names the page sent are quoted back in refusals; a long one is cut so the answer stays small.
constexpr std::size_t kQuotedNameChars = 64;

// Turns one message into one reply. A command with the configured prefix goes to shell_operation
// if its name is allowed; the others go to the application's on_call. Each way out returns TRUE,
// which tells WebKit that the reply is handled here, even when it is sent later or from another
// thread.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  App* app = static_cast<App*>(data);
  auto send = make_reply(reply, jsc_value_get_context(value));
  std::function<void(bool, Json)> respond = [send](bool ok, Json v) {
    send(bridge_reply_text(ok, std::move(v)));
  };
  // This gives null for a value that has no JSON form, such as undefined; the span below is then
  // empty.
  char* raw = jsc_value_to_json(value, 0);
  // The message may carry a password: no copy of it outlives the read.
  auto message = read_bridge_message(std::span<char>(raw, raw ? std::strlen(raw) : 0));
  g_free(raw);
  if (!message) {
    respond(false, "bridge: malformed call");
    return TRUE;
  }
  std::string cmd = std::move(message->cmd);
  Json args = std::move(message->args);
  const std::string& prefix = app->cfg.shell_operation_prefix;
  if (cmd.compare(0, prefix.size(), prefix) == 0) {
    std::string op = cmd.substr(prefix.size());
    if (!app->cfg.shell_operation_allowed(op)) {
      respond(false,
              fill_text(app->cfg.operation_refused_text, "op", shorten_utf8(op, kQuotedNameChars)));
    } else {
      shell_operation(app, op, args, respond);
    }
    return TRUE;
  }
  auto answer = [send](CommandReply r) { send(bridge_reply_text(std::move(r))); };
  // False means that the command is unknown and leaves the answer to this function. cmd is not
  // moved into the call, because the refusal still quotes it.
  if (!app->h.on_call(BridgeCall{cmd, std::move(args), answer})) {
    respond(false, fill_text(app->cfg.command_unknown_text, "command",
                             shorten_utf8(cmd, kQuotedNameChars)));
  }
  return TRUE;
}

// ---- the page's scheme -----------------------------------------------------------------------

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  App* app = static_cast<App*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // No path, an empty one and a lone slash give the start page; other paths are looked up as they
  // are.
  auto asset = load_asset(path && *path && std::string_view(path) != "/" ? path : "/index.html");
  if (!asset) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  // WebKit may read the stream after this function has returned, so the bytes move into a heap
  // string that the GBytes owns and deletes with its last reference.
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
  // The response takes over headers, which is why they are not released below with the other
  // objects.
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

// TRUE means that the decision was made here, FALSE leaves it to WebKit's default. New windows are
// refused whatever their address and navigation is refused outside own_page; the rest, such as
// decisions about responses, takes the default.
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
  // Answering with a copy action and TRUE makes the view a drop target. What is being dragged is
  // not looked at until the drop.
  gdk_drag_status(ctx, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* ctx, gint, gint, guint time, gpointer) {
  // Asks for the drop as a list of URIs. They arrive in on_drag_data_received, which has to finish
  // the drag.
  gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* ctx, gint, gint,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
  App* app = static_cast<App*>(data);
  // This handler runs before the web view's own one, which would otherwise process the same drop
  // again.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = uris; *u; ++u) {
      // Gives null for a URI that names no local file, so a dropped web link is skipped and
      // on_files_dropped can get an empty list. Escapes are decoded: %20 in a name becomes a
      // space.
      if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.emplace_back(file);
        g_free(file);
      }
    }
    g_strfreev(uris);
  }
  // The drop succeeded, but the source is told not to delete its data, so dropped files stay where
  // they are.
  gtk_drag_finish(ctx, TRUE, FALSE, time);
  app->h.on_files_dropped(paths);
}

// ---- automation ------------------------------------------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  App* app = static_cast<App*>(data);
  // Automation drives the application's own view, not a new one. WebKit expects that view to be
  // built with is-controlled-by-automation set, which create_window does when app->automation is
  // on.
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
  // Disconnects itself, so the line is written for one frame and not for each later one.
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_after_paint), data);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // The last argument has to match the nullptr given when connecting; otherwise nothing would be
  // disconnected and later loads would be reported too.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view));
  if (!clock) return;
  g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), nullptr);
  // Asks for another frame, since a page that has already been drawn might not cause one and
  // after-paint would not come.
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

// A new page starts without listeners: those of the old one went with it.
void on_page_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Done when the load starts, before the new page's scripts can run. Clearing at the end would
  // also drop the listeners they had just registered.
  if (event == WEBKIT_LOAD_STARTED) static_cast<App*>(data)->listeners.clear();
}

// ---- the window ------------------------------------------------------------------------------

gboolean on_delete(GtkWidget* w, GdkEvent*, gpointer data) {
  App* app = static_cast<App*>(data);
  gtk_widget_hide(w);
  app->h.on_close_requested();
  // TRUE stops GTK from destroying the window. It is merely hidden, so the view stays alive and
  // show_main_window can bring it back; anything further is up to on_close_requested.
  return TRUE;
}

// The page's navigator.language follows the desktop's locale, as in a browser; WebKitGTK
// otherwise reports en-US whatever the locale.
void follow_desktop_languages(WebKitWebContext* context) {
  std::vector<std::string> tags;
  for (const char* const* name = g_get_language_names(); *name; ++name) {
    std::string tag = *name;
    // GLib lists the variants of the locale, best first. For de_DE.UTF-8 these are de_DE.UTF-8,
    // de_DE, de.UTF-8, de and C; names with a codeset or modifier are skipped along with C, which
    // leaves de-DE and de.
    if (tag == "C" || tag == "POSIX" || tag.find_first_of(".@") != std::string::npos) continue;
    std::replace(tag.begin(), tag.end(), '_', '-');
    tags.push_back(std::move(tag));
  }
  // With a plain C locale nothing is left, and WebKit keeps its default.
  if (tags.empty()) return;
  std::vector<const char*> list;
  // The pointers lead into the strings of tags, so they are collected after its last push_back,
  // which could have moved them. The list has to end with a null.
  for (const auto& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

}  // namespace

// Builds the context, the view and the window in that order and loads the start page last, when
// the scheme, the bridge script and the policy handlers are in place. Loading earlier could miss
// them. The window is not shown here; show_main_window does that.
void create_window(App* app, const std::filesystem::path& web_dir) {
  std::string data_dir = (web_dir / "data").string();
  std::string cache_dir = (web_dir / "cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  app->context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  follow_desktop_languages(app->context);

  webkit_web_context_register_uri_scheme(app->context, app->cfg.scheme.c_str(), on_scheme_request,
                                         app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app->context);
  // Without this the page would count as an insecure origin and lose web features kept for secure
  // ones. The next call lets requests to the scheme follow the CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, app->cfg.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app->cfg.scheme.c_str());
  if (app->automation) {
    webkit_web_context_set_automation_allowed(app->context, TRUE);
    g_signal_connect(app->context, "automation-started", G_CALLBACK(on_automation_started), app);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string allow = app->cfg.scheme + "://app/*";
  const char* const allow_list[] = {allow.c_str(), nullptr};
  // Injected into the top frame only, on addresses that match the list, and before the page's own
  // scripts run, so they can use the bridge from their first line.
  WebKitUserScript* script =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Connected before the handler is registered, so no message can arrive without a receiver. The
  // name after the two colons has to equal the registered one.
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
  // The page is drawn on the CPU: it has nothing a GPU would speed up, and compositing keeps a
  // GL context and its tile textures in the web process, about 100 MiB where GL is software.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // The context, the content manager and the automation flag can be set only while the view is
  // constructed, so they are passed here and not through setters.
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
  // The new view has a floating reference, which the window takes over as its container.
  gtk_container_add(GTK_CONTAINER(app->window), GTK_WIDGET(app->view));
  g_signal_connect(app->window, "delete-event", G_CALLBACK(on_delete), app);
  gtk_widget_show(GTK_WIDGET(app->view));

  webkit_web_view_load_uri(app->view, app->cfg.start_url.c_str());
}

}  // namespace tarnovell::platform
