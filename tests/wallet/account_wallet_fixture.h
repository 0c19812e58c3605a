// Account wallets built in process, each with a fresh database file: the engine's counter-script
// wallet, or the engine wallet of a real single-path descriptor with the account record a test
// gives.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "btc/address.h"
#include "btc/descriptor.h"
#include "btc/hash.h"
#include "btc/keys.h"
#include "engine/descriptor_keychain.h"
#include "engine/wallet_fixture.h"
#include "support/temp_dir.h"
#include "wallet/accounts/account_wallet.h"

namespace tarnovell::wallet::testing {

using namespace tarnovell::engine::testing;

// An account wallet over the given engine parameters (e.g. scripts without an address form).
inline AccountWallet account_wallet(const TempDir& dir, engine::WalletParams params) {
  auto w = engine::Wallet::create(std::move(params));
  EXPECT_TRUE(w) << (w ? "" : w.error().what);
  auto store = engine::WalletStore::open(dir.file("wallet.sqlite"));
  EXPECT_TRUE(store) << (store ? "" : store.error().what);
  return AccountWallet{std::move(*w), std::make_shared<AccountStore>(std::move(*store)),
                       Account{"main", "Hauptkonto", kind::Main{}, ""}, 0, 0};
}

// The main account over the engine's counter-script wallet.
inline AccountWallet account_wallet(const TempDir& dir,
                                    btc::Network network = btc::Network::Regtest) {
  return account_wallet(dir, wallet_params("wpkh(ext)", "wpkh(int)", network));
}

// Reveals enough of both keychains that ext(i) and chg(i) for small i are the account's.
inline void reveal(AccountWallet& aw, std::uint32_t upto = 30) {
  ASSERT_TRUE(aw.wallet.reveal_to(engine::Keychain::External, upto));
  ASSERT_TRUE(aw.wallet.reveal_to(engine::Keychain::Internal, upto));
}

inline AccountWallet account_wallet(const TempDir& dir, const std::string& external, Kind kind,
                                    btc::Network network = btc::Network::Regtest) {
  engine::WalletParams p;
  p.external = keychain(external);
  p.internal = keychain("wpkh(" + pub_hex(test_key("change of " + external)) + ")");
  p.network = network;
  auto w = engine::Wallet::create(std::move(p));
  EXPECT_TRUE(w) << (w ? "" : w.error().what);
  // One file per descriptor, so that a test may hold several wallets.
  auto store = engine::WalletStore::open(
      dir.file("acct-" + engine::descriptor_id(external).substr(0, 16) + ".sqlite"));
  EXPECT_TRUE(store) << (store ? "" : store.error().what);
  return AccountWallet{std::move(*w), std::make_shared<AccountStore>(std::move(*store)),
                       Account{"0123456789ab", "Konto", std::move(kind), external}};
}

// Confirms each transaction at its height in one update whose chain runs up to `tip`.
inline void confirm_at(AccountWallet& aw,
                       const std::vector<std::pair<btc::Transaction, std::uint32_t>>& txs,
                       std::uint32_t tip) {
  engine::Update u;
  u.chain = {genesis()};
  std::set<std::uint32_t> heights = {tip};
  for (const auto& [tx, h] : txs) {
    heights.insert(h);
    auto id = btc::txid(tx);
    u.graph.txs[id] = tx;
    u.graph.anchors.insert({engine::Anchor{block(h), 1'600'000'000 + h}, id});
  }
  for (auto h : heights) u.chain.push_back(block(h));
  auto r = aw.wallet.apply_update(u);
  ASSERT_TRUE(r) << r.error().what;
}

inline std::string regtest_address(const btc::Script& s) {
  return btc::address_from_script(s.bytes, btc::Network::Regtest).value();
}

// A bare 1-of-1 multisig script: without an address form.
inline btc::Script bare_multisig(std::uint32_t i) {
  btc::Script s;
  s.bytes = {btc::OP_1, 33, 0x02};
  for (int k = 0; k < 32; ++k) s.bytes.push_back(static_cast<std::uint8_t>(i + k));
  s.bytes.push_back(btc::OP_1);
  s.bytes.push_back(btc::OP_CHECKMULTISIG);
  return s;
}

// An account whose receive scripts have no address form, with one coin of 7,000 sats at its
// first script, confirmed at height 3; answers the account and the funding transaction.
inline std::pair<AccountWallet, btc::Transaction> addressless_account(const TempDir& dir) {
  auto params = wallet_params();
  params.external.derive = [](std::uint32_t i) -> engine::EngineResult<btc::Script> {
    return bare_multisig(i);
  };
  auto aw = account_wallet(dir, std::move(params));
  EXPECT_TRUE(aw.wallet.reveal_to(engine::Keychain::External, 0));
  auto tx = funding_tx(1, {{7'000, bare_multisig(0)}});
  confirm_at(aw, {{tx, 3}}, 3);
  return {std::move(aw), std::move(tx)};
}

}  // namespace tarnovell::wallet::testing
