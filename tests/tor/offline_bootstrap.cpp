// Test build of the sidecar with the real tor daemon that never goes online: its bootstrap step
// only confirms, over the control connection, that the network stays disabled.
#include "tor_daemon.h"
#include "tor_daemon_control.h"

namespace tarnovell::tor {

Expected<void, std::string> tor_bootstrap(TorClient& client) {
  auto reply = tor_command(client, "SETCONF DisableNetwork=1");
  if (!reply) return unexpected(reply.error());
  if (!reply_ok(*reply)) return unexpected("Tor lehnt die Einstellung ab: " + reply->back());
  return {};
}

}  // namespace tarnovell::tor
