#include "app/startup.h"

#include <sys/stat.h>

#include "app/data_dir.h"
#include "base/atomic_file.h"

namespace tarnovell {

Result<Startup> prepare_startup(const std::optional<std::filesystem::path>& data_home) {
  ::umask(077);
  if (!data_home) return fail(AppError::io_errno(ENOENT));
  Startup s;
  s.data_dir = *data_home / kAppId;
  s.widget_file = *data_home / kWidgetContainer / "widget.json";
  auto ready = prepare_data_dir(s.data_dir, kLegacyAppId);
  if (!ready) return fail(ready.error());
  remove_stale_temp_files(s.data_dir);
  s.settings = load_settings(s.data_dir);
  s.failed_unlocks = read_throttle_count(s.data_dir);
  return s;
}

}  // namespace tarnovell
