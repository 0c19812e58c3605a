// What a chain-information command needs of the session: the chain server for the settings and
// the wallet's network, read under `inner`.
#pragma once

#include <string>

#include "base/app_error.h"
#include "session/app_state.h"

namespace tarnovell::commands {

// Passes the session gate without recording activity; "Wallet ist gesperrt" without a wallet.
// `inner` is released when this returns.
Result<std::string> session_server_url(AppState& state);

}  // namespace tarnovell::commands
