// screenshot OUT.png X Y W H: writes that part of the virtual display as a PNG, so a test can
// look at what a widget window shows.
#include <cstdio>
#include <cstdlib>

#include <gtk/gtk.h>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: screenshot OUT.png X Y W H\n", stderr);
    return 2;
  }
  gtk_init(nullptr, nullptr);
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, std::atoi(argv[2]), std::atoi(argv[3]),
                                               std::atoi(argv[4]), std::atoi(argv[5]));
  if (!shot) return 1;
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_save(shot, argv[1], "png", &error, nullptr);
  if (!ok) {
    std::fprintf(stderr, "screenshot: %s\n", error->message);
    g_error_free(error);
  }
  g_object_unref(shot);
  return ok ? 0 : 1;
}
