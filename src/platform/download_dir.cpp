#include "platform/download_dir.h"

#include <glib.h>

namespace tarnovell::platform {

std::optional<std::filesystem::path> user_download_dir() {
  const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir && *dir) return std::filesystem::path(dir);
  // Without user-dirs.dirs (no xdg-user-dirs on the desktop) the folder a user expects is the
  // one xdg-user-dirs would have named.
  const gchar* home = g_get_home_dir();
  if (!home || !*home) return std::nullopt;
  return std::filesystem::path(home) / "Downloads";
}

}  // namespace tarnovell::platform
