// A drag source for the window tests: a small window at (700, 100) that drags the files named
// on its command line as a text/uri-list. Prints "READY" once it is on screen and ends with the
// drag, so that a test waits for the drop rather than a while.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris;

void on_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<const gchar*> list;
  for (const auto& u : uris) list.push_back(u.c_str());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, const_cast<gchar**>(list.data()));
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("READY\n");
  std::fflush(stdout);
  return FALSE;
}

// The drop is over (taken or refused): nothing is left to hand out.
void on_end(GtkWidget*, GdkDragContext*, gpointer) {
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  for (int i = 1; i < argc; ++i) {
    gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
    uris.emplace_back(uri);
    g_free(uri);
  }
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 120, 120);
  gtk_window_move(GTK_WINDOW(win), 700, 100);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(win), box);
  GtkTargetEntry target = {const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_get), nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_end), nullptr);
  g_signal_connect(win, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(win);
  gtk_main();
}
