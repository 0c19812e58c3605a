// Reading a whole file, the counterpart of write_file_atomic for every file reader of the core.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/app_error.h"

namespace tarnovell {

// The bytes of a regular file, or AppError::Io with the system's error: ENOENT when it does not
// exist, ELOOP for a symbolic link (never followed), EISDIR for a directory, EINVAL for anything
// else that is not a regular file (a FIFO, socket or device, opened without blocking and never
// read), EFBIG when it is larger than max_bytes.
Result<std::string> read_file(const std::filesystem::path& path,
                              std::size_t max_bytes = 64 * 1024 * 1024);

// True when e is the Io failure of a file that does not exist.
bool is_not_found(const AppError& e);

// Refuses what read_file refuses before anything opens the path itself (SQLite): ok for a
// regular file and for nothing at all (the caller creates it), else the same Io failure.
Result<void> check_regular_or_absent(const std::filesystem::path& path);

}  // namespace tarnovell
