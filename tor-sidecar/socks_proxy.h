// One connection on the SOCKS5 proxy (RFC 1928, user name and password of RFC 1929 only).
#pragma once

#include <string>

#include "connection_gate.h"
#include "tor_client.h"

namespace tarnovell::tor {

// Serves one client to its end: the handshake within 10 s (with a session permit from admission
// once the credential is right, or the connection closes without a reply), the Tor stream, the
// relay. Reads exactly the bytes each field announces, so data sent after the request is
// relayed. The caller closes client after the admission is given back.
void socks_session(int client, TorClient& tor, const std::string& password, Admission& admission);

}  // namespace tarnovell::tor
