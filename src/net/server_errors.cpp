#include "net/server_errors.h"

#include "base/messages.h"
#include "net/routes.h"

namespace tarnovell::net {

std::string server_error_text(std::string_view diagnostic) {
  lock_api_fallback()->probed_at.reset();
  if (diagnostic.find("429") != std::string_view::npos) return std::string(msg::ServerRateLimited);
  return std::string(msg::ServerUnreachable);
}

}  // namespace tarnovell::net
