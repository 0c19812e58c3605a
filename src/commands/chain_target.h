// What a chain-information command needs of the session: the chain server for the settings and
// the wallet's network, read under `inner`, and the Tor slot the requests are routed by.
#pragma once

#include <string>

#include "base/app_error.h"
#include "commands/app_context.h"
#include "net/tor_control.h"

namespace tarnovell::commands {

// Passes the session gate without recording activity; "Wallet ist gesperrt" without a wallet.
// `inner` is released when this returns.
Result<std::string> session_server_url(AppState& state);

// The application's Tor slot, or one that stays off where no sidecar can run.
net::TorSlot& tor_slot(AppContext& app);

}  // namespace tarnovell::commands
