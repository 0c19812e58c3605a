// Filling the placeholders of a message text.
#pragma once

#include <string>
#include <string_view>

namespace tarnovell {

// The text with its single "{name}" placeholder replaced by value.
std::string fill_text(std::string_view text, std::string_view name, std::string_view value);

}  // namespace tarnovell
