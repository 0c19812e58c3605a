#include "app/web_policy.h"

#include <algorithm>
#include <string>

#include "app/product.h"

namespace tarnovell {

bool shell_operation_allowed(std::string_view op) {
  return std::find(kShellOperations.begin(), kShellOperations.end(), op) != kShellOperations.end();
}

bool url_in_open_scope(std::string_view url) {
  // Compared byte for byte: a host in another letter case, with a port, user information or a
  // trailing dot does not match the pattern.
  std::string prefix = "https://" + std::string(kExplorerHost) + "/";
  if (url.substr(0, prefix.size()) != prefix) return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f || c == '\\') return false;
  }
  return true;
}

}  // namespace tarnovell
