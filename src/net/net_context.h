// What the network keeps between requests: the Tor sidecar's slot, the certificate pins, the
// loopback tunnel, the Esplora fallback choice and the current price. The program makes one and
// reaches it through AppContext; each test makes its own, so tests never share this state. When
// it goes, the sidecar is stopped and the tunnel closed, and their threads are joined.
#pragma once

#include "base/ranked_mutex.h"
#include "net/api_fallback.h"
#include "net/fiat_prices.h"
#include "net/server_pins.h"
#include "net/tor_control.h"
#include "net/tunnel.h"

namespace tarnovell::net {

struct NetContext {
  NetContext() = default;
  NetContext(const NetContext&) = delete;
  NetContext& operator=(const NetContext&) = delete;

  TorSlot tor;
  ServerPinSlot pins{LockRank::server_pins};
  ApiFallbackSlot fallback{LockRank::api_fallback};
  PriceMemo prices;
  Tunnel tunnel;
};

}  // namespace tarnovell::net
