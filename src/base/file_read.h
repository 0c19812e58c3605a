// Reading a whole file, the counterpart of write_file_atomic for every file reader of the core.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/app_error.h"

namespace tarnovell {

// The file's bytes, or AppError::Io with the system's error (ENOENT when it does not exist,
// EISDIR for a directory, EFBIG when it is larger than max_bytes).
Result<std::string> read_file(const std::filesystem::path& path,
                              std::size_t max_bytes = 64 * 1024 * 1024);

// True when e is the Io failure of a file that does not exist.
bool is_not_found(const AppError& e);

}  // namespace tarnovell
