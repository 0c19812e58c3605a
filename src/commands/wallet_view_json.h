// The wallet view as the front-end reads it: one object per value, keys in their fixed order,
// null for what is absent.
#pragma once

#include "base/json.h"
#include "commands/wallet_view.h"
#include "wallet/account_coins.h"

namespace tarnovell::commands {

Json balance_view_json(const BalanceView& balance);
Json tx_row_json(const TxRow& row);
Json coin_row_json(const wallet::CoinRow& row);
Json timelock_view_json(const TimelockView& timelock);
Json vault_path_view_json(const VaultPathView& path);
Json vault_view_json(const VaultView& vault);
Json wallet_view_json(const WalletView& view);

}  // namespace tarnovell::commands
