#include <gtest/gtest.h>

#include "engine/wallet_fixture.h"
#include "net/chain/scan.h"

namespace tarnovell::net {
namespace {

using namespace tarnovell::engine::testing;

// A transaction's own lowest anchor in the local chain, read the long way.
std::optional<engine::BlockId> own_block(const engine::Wallet& w, const btc::Txid& id) {
  for (const auto& a : w.tx_graph().anchors(id))
    if (w.local_chain().contains(a.block)) return a.block;
  return std::nullopt;
}

// What a sync is told it holds: each canonical transaction with the block of its own anchor,
// never the block a descendant lends an unconfirmed ancestor in the canonical view, nor a block
// a reorganisation took away.
TEST(KnownTxs, OwnAnchorsInTheChainOnly) {
  auto w = *engine::Wallet::create(wallet_params());
  ASSERT_TRUE(w.reveal_to(engine::Keychain::External, 5));
  const auto parent = funding_tx(1, {{50'000, ext(0)}});
  const auto child = make_tx({{btc::txid(parent), 0}}, {{49'000, ext(1)}});
  const auto moved = funding_tx(2, {{7'000, ext(2)}});
  const auto waiting = funding_tx(3, {{8'000, ext(3)}});
  const auto dropped = funding_tx(4, {{9'000, ext(4)}});

  seen(w, parent, 1'700'000'000);
  confirm(w, child, 2);
  confirm(w, moved, 3);
  confirm(w, dropped, 3);
  seen(w, waiting, 1'700'000'100);
  // Block 3 replaced: `moved` is mined again at 4 of the new branch, `dropped` waits unconfirmed.
  engine::Update reorg;
  reorg.chain = {genesis(), block(2), block(3, 1), block(4, 1)};
  reorg.graph.anchors.insert({engine::Anchor{block(4, 1), 1'600'000'004}, btc::txid(moved)});
  reorg.graph.last_seen[btc::txid(dropped)] = 1'700'000'200;
  ASSERT_TRUE(w.apply_update(reorg));

  const auto known = known_txs(w);
  ASSERT_EQ(known.size(), w.canonical().txs().size());
  auto at = [&](const btc::Txid& id) {
    const KnownTxs::Tx* k = known.find(id);
    EXPECT_TRUE(k) << id.to_hex();
    return k ? k->block : std::nullopt;
  };
  for (const auto& c : w.canonical().txs()) EXPECT_EQ(at(c.txid), own_block(w, c.txid));
  // Nothing else is held, in a full table or an empty one.
  EXPECT_EQ(known.find(btc::txid(funding_tx(9, {{1'000, ext(0)}}))), nullptr);
  EXPECT_EQ(KnownTxs().find(btc::txid(parent)), nullptr);
  // The cases the table above met.
  const auto* lent = w.canonical().find(btc::txid(parent));
  ASSERT_TRUE(lent && lent->position.anchor);
  EXPECT_EQ(at(btc::txid(parent)), std::nullopt);
  EXPECT_EQ(at(btc::txid(child)), block(2));
  EXPECT_EQ(at(btc::txid(moved)), block(4, 1));
  EXPECT_EQ(at(btc::txid(dropped)), std::nullopt);
  EXPECT_EQ(at(btc::txid(waiting)), std::nullopt);
}

}  // namespace
}  // namespace tarnovell::net
