// An AccountWallet for tests: the engine's counter-script wallet with a database in a temporary
// directory.
#pragma once

#include <gtest/gtest.h>

#include "engine/wallet_fixture.h"
#include "wallet/account_wallet.h"

namespace tarnovell::wallet::testing {

using namespace tarnovell::engine::testing;

inline AccountWallet account_wallet(const TempDir& dir,
                                    btc::Network network = btc::Network::Regtest) {
  auto w = engine::Wallet::create(wallet_params("wpkh(ext)", "wpkh(int)", network));
  EXPECT_TRUE(w) << w.error().what;
  auto store = engine::WalletStore::open(dir.file("wallet.sqlite"));
  EXPECT_TRUE(store) << store.error().what;
  return AccountWallet{std::move(*w), std::move(*store),
                       Account{"main", "Hauptkonto", kind::Main{}, ""}, 0, 0};
}

// Reveals enough of both keychains that ext(i) and chg(i) for small i are the account's.
inline void reveal(AccountWallet& aw, std::uint32_t upto = 30) {
  ASSERT_TRUE(aw.wallet.reveal_to(engine::Keychain::External, upto));
  ASSERT_TRUE(aw.wallet.reveal_to(engine::Keychain::Internal, upto));
}

}  // namespace tarnovell::wallet::testing
