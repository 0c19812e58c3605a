// The commands that open and end the session, bring a wallet onto the machine and report the
// application's state: unlock, status, generate_mnemonic, wordlist, create_wallet,
// restore_wallet, password_strength. Each reads its arguments by key and answers one reply.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "session/command_fwd.h"
#include "wallet/accounts/unlocked_wallet.h"
#include "wallet/vault/vault_secret.h"
#include "wallet/vault/wallet_keys.h"

namespace tarnovell::commands {

CommandReply unlock(AppContext& app, const Json& args);
CommandReply status(AppContext& app, const Json& args);
CommandReply generate_mnemonic(AppContext& app, const Json& args);
CommandReply wordlist(AppContext& app, const Json& args);
CommandReply create_wallet(AppContext& app, const Json& args);
CommandReply restore_wallet(AppContext& app, const Json& args);
CommandReply password_strength(AppContext& app, const Json& args);

// Keys from the secret and the session built on them (the main database is made if missing).
Result<wallet::UnlockedWallet> open_session(AppState& state, const wallet::VaultSecret& secret,
                                            btc::Network network);
// The session built on keys already at hand (a fingerprint unlock has no secret).
Result<wallet::UnlockedWallet> open_session(AppState& state, wallet::WalletKeys keys);

// Puts a session that was just opened in place and restarts the idle clock; the caller holds
// inner and has dropped any older session, and writes the widget's snapshot once it let go.
void install_session(AppContext& app, AppInner& inner, wallet::UnlockedWallet w);

// Deletes the quick unlock (file and secret-store items) and every wallet file of the data
// directory; settings, server pins and the tor folder stay. Answers the secret-store items that
// could not be removed (service names; empty when all went).
std::vector<std::string> remove_wallet_files(const std::filesystem::path& data_dir,
                                             const wallet::SecretStore& secrets);

}  // namespace tarnovell::commands
