// The commands that show and mark the active account's coins: wallet_view (polling, no
// activity), set_frozen and tx_flow. Each holds `inner` for its whole run and asks no server.
#pragma once

#include <memory>
#include <string>

#include "commands/coins/session_view.h"
#include "session/command_fwd.h"

namespace tarnovell::commands {

CommandReply wallet_view(AppContext& app, const Json& args);
CommandReply set_frozen(AppContext& app, const Json& args);
CommandReply tx_flow(AppContext& app, const Json& args);

// The reply of every command that answers a wallet view.
CommandReply wallet_view_reply(const Result<std::shared_ptr<const std::string>>& text);

}  // namespace tarnovell::commands
