// The one way the core writes a file: a reader never sees a half-written file, a crash leaves
// the old or the new content, and a new file is never readable by other users.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/app_error.h"

namespace tarnovell {

// Writes bytes to target through an exclusive 0600 temporary file beside it
// ("<name>.<16 hex digits>.tmp"), flushed to disk before it is renamed onto the target; the
// directory is flushed afterwards. On failure the target is untouched, no temporary file is left,
// and the first failure is returned as AppError::Io.
Result<void> write_file_atomic(const std::filesystem::path& target,
                               std::span<const std::uint8_t> bytes);
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// Removes what killed writes left in dir: regular files named like the temporary files above
// ("<name>.<16 lower-case hex digits>.tmp"). Anything else, links included, is left alone. Only
// while nothing writes into dir (at start-up).
void remove_stale_temp_files(const std::filesystem::path& dir);

}  // namespace tarnovell
