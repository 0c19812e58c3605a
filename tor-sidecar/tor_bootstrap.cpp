// Bootstrapping the tor daemon: the network was held off since the start.
#include "tor_daemon.h"
#include "tor_daemon_control.h"

namespace tarnovell::tor {

Expected<void, std::string> tor_bootstrap(TorClient& client) {
  auto reply = tor_command(client, "SETCONF DisableNetwork=0");
  if (!reply) return unexpected(reply.error());
  if (!reply_ok(*reply)) return unexpected("Tor lehnt den Start ab: " + reply->back());
  return {};
}

}  // namespace tarnovell::tor
