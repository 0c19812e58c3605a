// The commands that add an account shared with other people from keys they paste: a multisig
// over the wallet's cosigner key and theirs, and an inheritance account the owner spends at any
// time and an heir after a relative timelock. Both prove the password first and answer the
// accounts view with the new account active.
#pragma once

#include "base/json.h"
#include "session/app_context.h"
#include "session/command_call.h"

namespace tarnovell::commands {

// name, threshold, keys (the other cosigners' keys with origin), password.
CommandReply create_multisig(AppContext& app, const Json& args);
// name, heirKey (with origin), blocks (16 bits), password; this wallet is the owner.
CommandReply create_inheritance(AppContext& app, const Json& args);

}  // namespace tarnovell::commands
