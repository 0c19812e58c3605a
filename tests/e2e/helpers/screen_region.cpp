// Reads what the X display shows in a rectangle, as another client sees it: prints the SHA-256
// of its pixels, and saves them as a PNG when a file is named.
// Usage: e2e_screen_region X Y WIDTH HEIGHT [PNG]
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if ((argc != 5 && argc != 6) || !gtk_init_check(nullptr, nullptr)) return 2;
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(gdk_get_default_root_window(), std::atoi(argv[1]),
                                 std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  if (!shot) return 1;
  if (argc == 6 && !gdk_pixbuf_save(shot, argv[5], "png", nullptr, nullptr)) return 1;
  gsize size = 0;
  const guint8* pixels = gdk_pixbuf_read_pixels(shot);
  size = gdk_pixbuf_get_byte_length(shot);
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, pixels, size);
  std::printf("%s\n", digest);
  g_free(digest);
  g_object_unref(shot);
  return 0;
}
