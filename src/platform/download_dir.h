// The user's download folder as the desktop names it (the XDG user directories).
#pragma once

#include <filesystem>
#include <optional>

namespace tarnovell::platform {

// XDG_DOWNLOAD_DIR of user-dirs.dirs through GLib; where the desktop names none, "Downloads" in
// the home folder; nullopt without a home folder. Whether the folder exists is the caller's
// question. Safe from any thread.
std::optional<std::filesystem::path> user_download_dir();

}  // namespace tarnovell::platform
