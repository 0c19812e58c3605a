// One connection on the HTTP CONNECT proxy.
#pragma once

#include <string>

#include "fd.h"
#include "tor_client.h"

namespace tarnovell::tor {

// Serves one client to its end: the head within 10 s, the credential, the Tor stream, the relay.
void http_connect_session(Fd client, TorClient& tor, const std::string& credential);

}  // namespace tarnovell::tor
