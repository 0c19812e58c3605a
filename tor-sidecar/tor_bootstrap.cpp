// Bootstrapping the tor daemon: the network was held off since the start. From here the watch
// follows tor's reports, so a bootstrap that fails or stalls is reported in order with them.
#include "tor_bootstrap_status.h"
#include "tor_daemon.h"
#include "tor_daemon_control.h"

#ifndef TARNOVELL_TOR_STALL_SECONDS
// Long enough for a slow line to fetch the directory; tor itself warns of plain failures.
#define TARNOVELL_TOR_STALL_SECONDS 300
#endif

namespace tarnovell::tor {

Expected<void, std::string> tor_bootstrap(TorClient& client) {
  {
    // Before the command, so no report after it escapes the watch.
    std::lock_guard<std::mutex> hold(client.lock);
    client.watch.emplace(std::chrono::seconds(TARNOVELL_TOR_STALL_SECONDS),
                         BootstrapWatch::Clock::now());
    client.changed.notify_all();
  }
  auto reply = tor_command(client, "SETCONF DisableNetwork=0");
  if (!reply || !reply_ok(*reply)) {
    std::lock_guard<std::mutex> hold(client.lock);
    client.watch.reset();
    client.changed.notify_all();
  }
  if (!reply) return unexpected(reply.error());
  if (!reply_ok(*reply)) return unexpected("Tor lehnt den Start ab: " + reply->back());
  return {};
}

}  // namespace tarnovell::tor
