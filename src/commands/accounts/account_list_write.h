// Writing the session's account list without holding `inner` across the disk and the keyring,
// whose prompt waits for the user as long as the user takes. The writer holds the state's list
// lock (taken before `inner`) from reading the session's list until the session has taken the
// written one; `inner` is held only to copy out what the write needs and to take back what it
// changed, and only into the session the list was read from.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "base/app_error.h"
#include "session/app_state.h"
#include "wallet/accounts/account.h"
#include "wallet/accounts/unlocked_wallet.h"

namespace tarnovell::commands {

using ListLock = std::unique_lock<RankedMutex>;

// The list lock; the caller holds nothing of a higher rank (`inner` in particular).
ListLock lock_account_list(AppState& state);

// Writes `accounts` as the next list of the open session in `inner`, whose list lock the caller
// holds; databases left under the ids of new accounts are removed first (not those open in the
// session). `inner` is held on entry and again on return, but not in between. The result is the
// session, to take the list into (the write's generation and anchor already taken), or the
// write's failure, or Locked when the write succeeded but the session was locked or replaced
// meanwhile (the file then stays written, for the next unlock).
Result<wallet::UnlockedWallet*> write_session_list(AppState& state, InnerLock& inner,
                                                   const std::vector<wallet::Account>& accounts);

}  // namespace tarnovell::commands
