// The start that every command adding an account shares: the password proven as blocking work
// without `inner`, then under `inner` the gate of the session the password was given for and the
// limit of the account list. The caller builds its account and hands it to add_account while the
// addition still holds `inner`.
#pragma once

#include <functional>

#include "base/app_error.h"
#include "base/secure.h"
#include "commands/app_context.h"
#include "wallet/unlocked_wallet.h"
#include "wallet/vault_file.h"

namespace tarnovell::commands {

struct AccountAddition {
  Guarded<Session>::Lock inner;    // held until the addition is dropped
  wallet::UnlockedWallet* wallet;  // valid while `inner` is held
};

// Work on the opened vault that must be done before `inner` is taken (deriving keys from the
// phrase); the secret is wiped right after it.
using VaultStep = std::function<Result<void>(const wallet::OpenedVault&)>;

// "Falsches Passwort" (counted by the throttle), "Wallet ist gesperrt", the refused list's lock
// text with the note that nothing may be added, "Zu viele Konten", or what with_vault answers.
Result<AccountAddition> begin_account_addition(AppContext& app, const SecureString& password,
                                               const VaultStep& with_vault = nullptr);

}  // namespace tarnovell::commands
