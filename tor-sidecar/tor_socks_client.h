// The sidecar's side of tor's own SOCKS5 port, a unix socket inside the state directory.
#pragma once

#include <cstdint>
#include <string>

#include "base/expected.h"
#include "fd.h"

namespace tarnovell::tor {

// Connects to the unix socket at socket_path and asks for a stream to host and port (an IPv4
// or IPv6 address in text goes as an address, anything else as a name). The error is a display
// text. No time limit of our own: tor bounds its own attempts.
Expected<Fd, std::string> socks_connect_unix(const std::string& socket_path,
                                             const std::string& host, std::uint16_t port);

}  // namespace tarnovell::tor
