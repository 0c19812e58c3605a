// Which of the links the desktop asks us to open is taken as a payment link.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarnovell {

inline constexpr std::size_t kMaxOpenedLink = 4000;

// The first link whose scheme is "bitcoin" in any letter case, if it is at most 4000 bytes long.
// A longer first bitcoin link ends the search: later links are not considered.
std::optional<std::string> first_bitcoin_link(const std::vector<std::string>& urls);

}  // namespace tarnovell
