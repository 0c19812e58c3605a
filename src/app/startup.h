// The first steps of every start, before any window or command: the file-creation mask, the
// data directory, the settings and the count of wrong passwords.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/app_error.h"
#include "session/settings.h"

namespace tarnovell {

struct Startup {
  std::filesystem::path data_dir;     // <data home>/io.tarnovell.wallet, mode 0700
  std::filesystem::path widget_file;  // <data home>/<widget container>/widget.json
  Settings settings;
  std::uint32_t failed_unlocks = 0;
};

// Sets the mask to 077, prepares the data directory under `data_home` (moving the legacy one
// into place), reads settings.json and throttle.json. Fails when there is no data home or the
// directory cannot be made safe; a damaged settings or throttle file never stops the start.
Result<Startup> prepare_startup(const std::optional<std::filesystem::path>& data_home);

}  // namespace tarnovell
