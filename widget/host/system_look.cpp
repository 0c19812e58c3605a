#include "host/system_look.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <gtk/gtk.h>

namespace tarnovell::widget {

bool system_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme, nullptr);
  std::string name = theme ? theme : "";
  g_free(theme);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return prefer_dark || name.find("dark") != std::string::npos;
}

}  // namespace tarnovell::widget
