// The wallet view as the front-end reads it: one object per value, keys in their fixed order,
// null for what is absent. The view's rows are written straight to the reply's text: at 50,000
// transactions a JSON tree built first cost as much again as the view itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/json_fwd.h"
#include "wallet/view/account_coins.h"
#include "wallet/view/wallet_view.h"

namespace tarnovell::wallet {

std::string tx_row_text(const TxRow& row);
std::string coin_row_text(const CoinRow& row);
Json timelock_view_json(const TimelockView& timelock);
Json vault_path_view_json(const VaultPathView& path);
Json vault_view_json(const VaultView& vault);
// The whole view as compact JSON text.
std::string wallet_view_text(const WalletView& view);
// The text of build_wallet_view's view, kept with the account wallet: written again only when
// the wallet's revision, the labels, the account shown, the account wallet's own record or the
// fingerprint differ from the last.
std::shared_ptr<const std::string> kept_wallet_view_text(const AccountWallet& account_wallet,
                                                         const LabelStore& labels,
                                                         const Account& account,
                                                         std::uint32_t master_fingerprint);

}  // namespace tarnovell::wallet
