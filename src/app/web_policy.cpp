#include "app/web_policy.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/product.h"

namespace tarnovell {
namespace {

constexpr std::array<std::string_view, 2> kUrlScopeHosts = {kExplorerHost, kRampHost};

}  // namespace

bool shell_operation_allowed(std::string_view op) {
  return std::find(kShellOperations.begin(), kShellOperations.end(), op) != kShellOperations.end();
}

bool url_in_open_scope(std::string_view url) {
  // Compared byte for byte: a host in another letter case, with a port, user information or a
  // trailing dot does not match the pattern.
  const bool on_host =
      std::any_of(kUrlScopeHosts.begin(), kUrlScopeHosts.end(), [&](std::string_view h) {
        const std::string prefix = "https://" + std::string(h) + "/";
        return url.substr(0, prefix.size()) == prefix;
      });
  if (!on_host) return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f || c == '\\') return false;
  }
  return true;
}

}  // namespace tarnovell
