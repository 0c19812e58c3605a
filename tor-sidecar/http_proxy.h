// One connection on the HTTP CONNECT proxy.
#pragma once

#include <string>

#include "connection_gate.h"
#include "tor_client.h"

namespace tarnovell::tor {

// Serves one client to its end: the head within 10 s, the credential (then a session permit from
// admission, or the connection closes without a reply), the Tor stream, the relay. The caller
// closes client after the admission is given back.
void http_connect_session(int client, TorClient& tor, const std::string& credential,
                          Admission& admission);

}  // namespace tarnovell::tor
