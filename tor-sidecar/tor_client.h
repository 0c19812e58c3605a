// The Tor client as the sidecar uses it. Each build of the sidecar links one implementation:
// the shipped program drives the tor daemon; test builds link stand-ins.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/expected.h"
#include "fd.h"

namespace tarnovell::tor {

struct TorConfig {
  std::string state_dir;
  std::string cache_dir;
};

// One bootstrap status report.
struct BootstrapStatus {
  std::uint32_t percent = 0;  // 0 to 100, as the client reports it
  bool ready = false;         // the client can carry traffic
  // The bootstrap failed, with the reason as a display text. Set on one report at most; the
  // client may still recover and report further.
  std::optional<std::string> failure;
};

// Defined by the implementation; shared by every thread of the sidecar.
struct TorClient;

// Builds the configuration from the two directories; the error is a display text.
Expected<TorConfig, std::string> tor_config_from_dirs(const std::string& state_dir,
                                                      const std::string& cache_dir);

// Makes the client without letting it reach the network.
Expected<std::shared_ptr<TorClient>, std::string> tor_create(const TorConfig& config);

// Blocks for the next status report; nullopt once the reports have ended. Reports made since
// tor_create are kept, so none is lost before the first call.
std::optional<BootstrapStatus> tor_next_status(TorClient& client);

// Lets the client reach the network and bootstrap. How the bootstrap goes, also its failure,
// comes as status reports; the error is a display text for a bootstrap that could not start.
Expected<void, std::string> tor_bootstrap(TorClient& client);

// Opens a stream through Tor to host (a name or an address as text) and port.
Expected<Fd, std::string> tor_connect(TorClient& client, const std::string& host,
                                      std::uint16_t port);

// Blocks until the client has ended for good and gives the reason as a display text; never
// returns for a client that cannot end on its own.
std::string tor_wait_ended(TorClient& client);

}  // namespace tarnovell::tor
