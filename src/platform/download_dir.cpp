#include "platform/download_dir.h"

#include <glib.h>

namespace tarnovell::platform {

std::optional<std::filesystem::path> user_download_dir() {
  const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (!dir || !*dir) return std::nullopt;
  return std::filesystem::path(dir);
}

}  // namespace tarnovell::platform
