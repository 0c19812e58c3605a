#include "net/server_errors.h"

#include "base/messages.h"

namespace tarnovell::net {

std::string server_error_text(ApiFallbackSlot& fallback, std::string_view diagnostic) {
  fallback.lock()->probed_at.reset();
  if (diagnostic.find("429") != std::string_view::npos) return std::string(msg::ServerRateLimited);
  return std::string(msg::ServerUnreachable);
}

}  // namespace tarnovell::net
