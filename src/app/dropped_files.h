// What a drop of files on the window means: the first PSBT among them, or nothing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnovell {

inline constexpr std::size_t kMaxDroppedFile = 1u << 20;  // 1 MiB

// The Base64 text of the first dropped file that holds a PSBT: a regular file (links followed)
// of at most 1 MiB that starts with the binary magic "psbt\xff" (sent as the Base64 of the whole
// file), or whose UTF-8 text, trimmed, starts with "cHNidP" (sent trimmed). Unreadable, too
// large and other files are skipped; none found gives nullopt.
std::optional<std::string> psbt_from_dropped(const std::vector<std::filesystem::path>& paths);

// Standard Base64 with padding.
std::string base64_encode(const std::string& bytes);

}  // namespace tarnovell
