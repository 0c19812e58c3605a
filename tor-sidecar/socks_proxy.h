// One connection on the SOCKS5 proxy (RFC 1928, user name and password of RFC 1929 only).
#pragma once

#include <string>

#include "fd.h"
#include "tor_client.h"

namespace tarnovell::tor {

// Serves one client to its end: the handshake within 10 s, the Tor stream, the relay. Reads
// exactly the bytes each field announces, so data sent after the request is relayed.
void socks_session(Fd client, TorClient& tor, const std::string& password);

}  // namespace tarnovell::tor
