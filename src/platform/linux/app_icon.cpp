// The application icon, carried inside the program so that the window and the About dialog
// show it also when Tarnovell runs from its build folder, not installed.
#include "platform/linux/gtk_parts.h"

namespace tarnovell::platform {

extern const unsigned char kAppIconPng[];
extern const unsigned long kAppIconPngSize;

GdkPixbuf* app_icon() {
  static GdkPixbuf* icon = [] {
    GInputStream* in = g_memory_input_stream_new_from_data(
        kAppIconPng, static_cast<gssize>(kAppIconPngSize), nullptr);
    GdkPixbuf* p = gdk_pixbuf_new_from_stream(in, nullptr, nullptr);
    g_object_unref(in);
    return p;
  }();
  return icon;
}

}  // namespace tarnovell::platform
