// Account wallets with chain data for the wallet view, flow and preview tests.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "btc/address.h"
#include "wallet/account_wallet_fixture.h"

namespace tarnovell::commands::testing {

using namespace tarnovell::wallet::testing;

// Confirms each transaction at its height in one update whose chain runs up to `tip`.
inline void confirm_at(wallet::AccountWallet& aw,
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

}  // namespace tarnovell::commands::testing
