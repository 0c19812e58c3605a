// The wallet view and the account record as the unlocked session holds them, looked up by
// account id ("main" for the main account). Called with `inner` held; no network.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "wallet/accounts/unlocked_wallet.h"
#include "wallet/view/wallet_view.h"

namespace tarnovell::commands {

// The main account's row for "main", else the first listed account with exactly that id.
std::optional<wallet::Account> find_account(const wallet::UnlockedWallet& session,
                                            std::string_view account_id);

// Locked when the session has no open wallet (or no label store) for the id.
Result<wallet::WalletView> build_wallet_view(const wallet::UnlockedWallet& session,
                                             std::string_view account_id);
// The same view as its reply text, kept with the account wallet while nothing it shows changed.
Result<std::shared_ptr<const std::string>> wallet_view_text(const wallet::UnlockedWallet& session,
                                                            std::string_view account_id);

}  // namespace tarnovell::commands
