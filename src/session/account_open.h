// Opening accounts' wallets for a command that holds `inner`: the files are read (or a new
// account's database made) with `inner` let go, and the results taken in once it is held again.
#pragma once

#include <vector>

#include "base/app_error.h"
#include "session/app_state.h"
#include "wallet/accounts/account.h"

namespace tarnovell {

// Opens the wallets of `accounts` the open session in `inner` has not open. `inner` is held on
// entry and again on return, but not in between. Locked when the session was locked or replaced
// meanwhile (nothing is taken in); otherwise the first account's failure, when one did not open
// (it stays listed without its wallet), else success.
Result<void> open_account_wallets(AppState& state, InnerLock& inner,
                                  const std::vector<wallet::Account>& accounts);

// A new account's database made and opened for the open session in `inner`, before any list
// names it: what an earlier attempt left under its id is removed first (never a database the
// session lists or has open), and a failure (a full disk) leaves no file. `inner` is let go in
// between as above; Locked when the session went meanwhile (the new file is removed again).
Result<void> create_account_wallet(AppState& state, InnerLock& inner,
                                   const wallet::Account& account);

}  // namespace tarnovell
