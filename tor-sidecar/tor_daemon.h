// The tor daemon as the sidecar's Tor client: a child process at a fixed path with an empty
// configuration file, driven over an owning control connection. Shared by the pieces of the
// client that live in separate files.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fd.h"
#include "tor_bootstrap_status.h"
#include "tor_client.h"

namespace tarnovell::tor {

struct TorClient {
  pid_t pid = -1;
  Fd control;
  std::string socks_path;

  std::mutex lock;
  std::condition_variable changed;
  std::deque<BootstrapStatus> statuses;           // reports not yet taken by tor_next_status
  std::optional<BootstrapWatch> watch;            // from the moment tor may reach the network
  std::optional<std::vector<std::string>> reply;  // the answer to the command in flight
  bool closed = false;                            // the control connection has ended

  std::mutex command_lock;  // one command in flight at a time
};

// Sends one command line and waits for its whole reply; the error is a display text.
Expected<std::vector<std::string>, std::string> tor_command(TorClient& client,
                                                            const std::string& line);

}  // namespace tarnovell::tor
