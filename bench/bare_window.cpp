// The yardstick of the start-up benchmark: a bare GTK window with one WebKit view showing the
// same embedded page from the same kind of scheme, and nothing else. Prints "first-paint" to
// standard error at the same moment tarnovell does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "platform/assets.h"

namespace {

void on_request(WebKitURISchemeRequest* request, gpointer) {
  auto asset = tarnovell::platform::load_asset(webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  auto* bytes = new std::string(std::move(asset->bytes));
  GInputStream* stream = g_memory_input_stream_new_from_data(
      bytes->data(), static_cast<gssize>(bytes->size()), nullptr);
  g_object_set_data_full(G_OBJECT(stream), "bytes", bytes,
                         [](gpointer p) { delete static_cast<std::string*>(p); });
  std::string type(asset->content_type);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes->size()),
                                   type.c_str());
  g_object_unref(stream);
}

void on_after_paint(GdkFrameClock* clock, gpointer data) {
  std::fputs("first-paint\n", stderr);
  std::fflush(stderr);
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_after_paint), data);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(view)), "after-paint",
                   G_CALLBACK(on_after_paint), nullptr);
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* ctx = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(ctx, "tarnovell", on_request, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(ctx), "tarnovell");
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 520, 860);
  GtkWidget* view = webkit_web_view_new_with_context(ctx);
  gtk_container_add(GTK_CONTAINER(win), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "tarnovell://app/index.html");
  gtk_widget_show_all(win);
  gtk_main();
}
