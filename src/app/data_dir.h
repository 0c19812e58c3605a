// Where the application keeps its files, and how start-up makes the directory safe to use.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/app_error.h"

namespace tarnovell {

inline constexpr std::string_view kAppId = "io.tarnovell.wallet";
inline constexpr std::string_view kLegacyAppId = "io.drusk.wallet";
// The folder shared with tarnovell-widget, beside the data directory.
inline constexpr std::string_view kWidgetContainer = "K3PZ8Q1R6W.io.tarnovell.wallet";

// $XDG_DATA_HOME when it is set to an absolute path, else $HOME/.local/share; none when neither
// gives an absolute path.
std::optional<std::filesystem::path> user_data_home();

// Readies `dir` for use: when it is missing and the legacy directory (`legacy_name` beside it)
// exists, moves that into its place (a failed move is ignored); creates the directory with its
// parents, forces mode 0700 and gives every regular file directly inside mode 0600 (symbolic
// links and other entries are left alone). Fails when the directory cannot be created, its mode
// cannot be set or it cannot be listed.
Result<void> prepare_data_dir(const std::filesystem::path& dir, std::string_view legacy_name);

// The count of wrong vault passwords kept in throttle.json: {"failed": n} with a non-negative
// integer n, capped at 1000; 0 for anything else (missing, unreadable, damaged).
std::uint32_t read_throttle_count(const std::filesystem::path& data_dir);

}  // namespace tarnovell
