// Synchronising accounts with the configured chain server: sync (one account, answering its
// wallet view) and sync_jars (every savings jar, for the widget). The first synchronisation of an
// account after each unlock is a full scan, later ones are incremental, and one completed less
// than 10 s ago is answered from the wallet. An account's sync lock serialises its
// synchronisations; `inner` is released while the server works.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/app_error.h"
#include "session/command_fwd.h"

namespace tarnovell::commands {

// A synchronisation this recent is answered from the wallet.
inline constexpr std::chrono::seconds kSyncFreshFor{10};

CommandReply sync(AppContext& app, const Json& args);
CommandReply sync_jars(AppContext& app, const Json& args);

// The body of sync: the given account, or the active one when none is given; its wallet view's
// text.
Result<std::shared_ptr<const std::string>> sync_serialized(
    AppContext& app, bool background, const std::optional<std::string>& account);

}  // namespace tarnovell::commands
