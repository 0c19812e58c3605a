// Splitting and trimming text at Unicode white space.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnovell::tor {

// True when s is valid UTF-8.
bool is_utf8(std::string_view s);

// The words of s between runs of Unicode white space; s must be valid UTF-8.
std::vector<std::string> split_words(std::string_view s);

// s without trailing, or leading and trailing, Unicode white space; s must be valid UTF-8.
std::string trim_end(std::string_view s);
std::string trim(std::string_view s);

}  // namespace tarnovell::tor
