// Copies bytes both ways between a proxy client and its Tor stream.
#pragma once

namespace tarnovell::tor {

// Returns when both directions reached their end (each end is passed on as a half-close) or at
// the first read, write or shut-down error in either direction.
void relay(int client, int stream);

}  // namespace tarnovell::tor
