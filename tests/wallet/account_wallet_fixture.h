// An account wallet built in process: the engine wallet of two single-path descriptors and a
// fresh database file, with the account record a test gives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "btc/descriptor.h"
#include "btc/hash.h"
#include "btc/keys.h"
#include "engine/descriptor_keychain.h"
#include "support/temp_dir.h"
#include "wallet/account_wallet.h"

namespace tarnovell::wallet::testing {

inline btc::PrivateKey test_key(std::string_view name) {
  return *btc::PrivateKey::from_bytes(btc::sha256(btc::as_bytes(name)));
}

inline std::string pub_hex(const btc::PrivateKey& k) {
  return btc::to_hex(btc::public_key(k).serialize(true));
}

inline engine::KeychainDescriptor keychain(const std::string& text) {
  auto d = btc::parse_descriptor(text);
  EXPECT_TRUE(d) << text << ": " << (d ? "" : d.error().what);
  auto k = engine::descriptor_keychain(*d);
  EXPECT_TRUE(k) << (k ? "" : k.error().what);
  return *k;
}

inline AccountWallet account_wallet(const tarnovell::testing::TempDir& dir,
                                    const std::string& external, Kind kind,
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
  return AccountWallet{std::move(*w), std::move(*store),
                       Account{"0123456789ab", "Konto", std::move(kind), external}};
}

}  // namespace tarnovell::wallet::testing
