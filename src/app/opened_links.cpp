#include "app/opened_links.h"

#include "base/utf8.h"

namespace tarnovell {

std::optional<std::string> first_bitcoin_link(const std::vector<std::string>& urls) {
  for (const auto& u : urls) {
    auto colon = u.find(':');
    if (colon != 7 || ascii_lower(u.substr(0, 7)) != "bitcoin") continue;
    if (u.size() > kMaxOpenedLink) return std::nullopt;
    return u;
  }
  return std::nullopt;
}

}  // namespace tarnovell
