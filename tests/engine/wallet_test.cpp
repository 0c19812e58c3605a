#include "engine/wallet.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/scan_request.h"
#include "engine/wallet_store.h"
#include "wallet_fixture.h"

namespace tarnovell::engine {
namespace {

using namespace testing;

TEST(Wallet, BalanceSplitsByConfirmationTrustAndMaturity) {
  auto w = *Wallet::create(wallet_params());
  auto fund = funding_tx(1, {{100'000, ext(0)}});
  auto incoming = funding_tx(2, {{50'000, ext(1)}});
  auto self = make_tx({{btc::txid(fund), 0}}, {{60'000, chg(0)}, {39'000, stranger()}});
  auto cb = coinbase_to(ext(2), 5'000'000);
  confirm(w, fund, 2);
  confirm(w, cb, 3);
  seen(w, incoming, 1000);
  seen(w, self, 1001);

  EXPECT_EQ(w.balance(), balance(5'000'000, 60'000, 50'000, 0));
  auto sr = w.sent_and_received(self);
  EXPECT_EQ(sr.sent, 100'000u);
  EXPECT_EQ(sr.received, 60'000u);
  EXPECT_TRUE(sr.mine);
  EXPECT_FALSE(w.sent_and_received(make_tx({{btc::txid(cb), 7}}, {{1, stranger()}})).mine);
  EXPECT_EQ(w.calculate_fee(self), 1'000u);
  EXPECT_EQ(w.calculate_fee(fund), std::nullopt);  // its input is foreign and unknown

  // 100 confirmations make the coinbase spendable: tip 102 over a block at 3.
  ASSERT_TRUE(w.apply_update(chain_update({genesis(), block(102)})));
  EXPECT_EQ(w.balance().immature, 0u);
  EXPECT_EQ(w.balance().confirmed, 5'000'000u);
}

TEST(Wallet, FeeOfValuesBeyondTheMoneySupplyIsUnknown) {
  auto w = *Wallet::create(wallet_params());
  // Sums that wrap around 2^64 would show a small, plausible fee: 4,000 on the inputs' side,
  // 2^63 - 256 on the outputs' side.
  constexpr std::uint64_t kHalf = 0x8000'0000'0000'0000ULL;
  auto huge = funding_tx(1, {{kHalf, ext(0)}, {kHalf, ext(1)}, {5'000, ext(2)}});
  seen(w, huge, 1000);
  const auto id = btc::txid(huge);
  auto wraps_in = make_tx({{id, 0}, {id, 1}, {id, 2}}, {{1'000, stranger()}});
  EXPECT_EQ(w.calculate_fee(wraps_in), std::nullopt);
  auto wraps_out =
      make_tx({{id, 0}}, {{0xffff'ffff'ffff'ff00ULL, stranger()}, {0x200, stranger()}});
  EXPECT_EQ(w.calculate_fee(wraps_out), std::nullopt);
}

TEST(Wallet, ReorgDropsAConfirmedTransaction) {
  auto w = *Wallet::create(wallet_params());
  auto never_seen = funding_tx(1, {{100'000, ext(0)}});
  auto also_seen = funding_tx(2, {{20'000, ext(1)}});
  confirm(w, never_seen, 2);
  confirm(w, also_seen, 2);
  seen(w, also_seen, 500);
  ASSERT_EQ(w.balance().confirmed, 120'000u);

  ASSERT_TRUE(w.apply_update(chain_update({genesis(), block(1), block(2, 1), block(3, 1)})));
  EXPECT_EQ(w.tip(), block(3, 1));
  // Only known from the dropped block: gone. Seen in a mempool: back to pending.
  EXPECT_EQ(canonical_ids(w), std::set{btc::txid(also_seen)});
  EXPECT_EQ(w.balance(), balance(0, 0, 20'000, 0));

  confirm(w, never_seen, 3, 1);
  EXPECT_EQ(w.balance().confirmed, 100'000u);
}

TEST(Wallet, RefusedUpdateChangesNothing) {
  auto w = *Wallet::create(wallet_params());
  w.take_staged();
  Update u;
  u.chain = {{0, block(0, 7).hash}, block(1, 7)};  // another genesis
  auto tx = funding_tx(1, {{1'000, ext(0)}});
  u.graph.txs[btc::txid(tx)] = tx;
  auto r = w.apply_update(u);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::CannotConnect);
  EXPECT_TRUE(w.tx_graph().txs().empty());
  EXPECT_TRUE(w.staged().empty());
  EXPECT_EQ(w.tip(), genesis());
}

// Whatever is built from a wallet at one revision (a view kept between syncs) holds until the
// revision moves: every change moves it, and what changes nothing leaves it and the canonical
// view as they were.
TEST(Wallet, RevisionMovesWithEveryChangeAndOnlyThen) {
  auto w = *Wallet::create(wallet_params());
  auto fund = funding_tx(1, {{100'000, ext(0)}});
  auto spend = make_tx({{btc::txid(fund), 0}}, {{99'000, chg(0)}});
  const btc::OutPoint coin{btc::txid(fund), 0};
  confirm(w, fund, 2);
  struct Step {
    const char* name;
    std::function<void()> run;
    bool changes;
  };
  const std::vector<Step> steps = {
      {"the same block again", [&] { confirm(w, fund, 2); }, false},
      {"a known tip",
       [&] {
         ASSERT_TRUE(w.apply_update(chain_update({genesis(), block(2)})));
       },
       false},
      {"a new tip",
       [&] {
         ASSERT_TRUE(w.apply_update(chain_update({genesis(), block(3)})));
       },
       true},
      {"a spend seen", [&] { seen(w, spend, 10); }, true},
      {"seen at the same time again", [&] { seen(w, spend, 10); }, false},
      {"seen later", [&] { seen(w, spend, 11); }, true},
      {"evicted", [&] { ASSERT_TRUE(w.apply_evicted_txs({btc::txid(spend)}, 12)); }, true},
      {"evicted no later", [&] { ASSERT_TRUE(w.apply_evicted_txs({btc::txid(spend)}, 12)); },
       false},
      {"a refused update",
       [&] {
         ASSERT_FALSE(w.apply_update(chain_update({{0, block(0, 7).hash}, block(1, 7)})));
       },
       false},
      {"a reorg",
       [&] {
         ASSERT_TRUE(w.apply_update(chain_update({genesis(), block(3, 1)})));
       },
       true},
      {"frozen", [&] { w.lock_outpoint(coin); }, true},
      {"frozen again", [&] { w.lock_outpoint(coin); }, false},
      {"thawed", [&] { w.unlock_outpoint(coin); }, true},
      {"an address revealed", [&] { ASSERT_TRUE(w.reveal_next_address(Keychain::External)); },
       true},
      {"an update refused on its second keychain, after revealing on the first",
       [&] {
         Update u;
         u.last_active_indices = {{Keychain::External, 40}, {Keychain::Internal, 0x8000'0000}};
         ASSERT_FALSE(w.apply_update(u));
         ASSERT_EQ(w.index().last_revealed(Keychain::External), 40u);
       },
       true},
  };
  for (const auto& step : steps) {
    const auto before = w.revision();
    const CanonicalView* view = &w.canonical();
    step.run();
    EXPECT_EQ(w.revision() != before, step.changes) << step.name;
    if (!step.changes) EXPECT_EQ(&w.canonical(), view) << step.name;
  }
}

TEST(Wallet, ConflictsAndEvictionsResolveInTheCanonicalView) {
  auto w = *Wallet::create(wallet_params());
  auto fund = funding_tx(1, {{100'000, ext(0)}});
  confirm(w, fund, 2);
  btc::OutPoint coin{btc::txid(fund), 0};
  auto a = make_tx({coin}, {{99'000, chg(0)}});
  auto b = make_tx({coin}, {{98'000, chg(1)}});
  auto a_child = make_tx({{btc::txid(a), 0}}, {{97'000, chg(2)}});
  seen(w, a, 10);
  seen(w, b, 20);
  seen(w, a_child, 15);
  // The later sighting wins; the loser's child goes with it.
  EXPECT_EQ(canonical_ids(w), (std::set{btc::txid(fund), btc::txid(b)}));
  EXPECT_EQ(w.balance().trusted_pending, 98'000u);

  // Evicted after its last sighting: dropped, and the coin is free again.
  ASSERT_TRUE(w.apply_evicted_txs({btc::txid(b)}, 25));
  EXPECT_EQ(canonical_ids(w), (std::set{btc::txid(fund), btc::txid(a), btc::txid(a_child)}));
  seen(w, b, 40);
  EXPECT_EQ(canonical_ids(w), (std::set{btc::txid(fund), btc::txid(b)}));

  // A confirmation beats any sighting.
  confirm(w, a, 3);
  EXPECT_EQ(canonical_ids(w), (std::set{btc::txid(fund), btc::txid(a), btc::txid(a_child)}));
  EXPECT_EQ(w.balance(), balance(0, 97'000, 0, 0));
  EXPECT_EQ(w.canonical().spender(coin), btc::txid(a));
}

TEST(Wallet, MovedWalletAnswersFromItsOwnGraph) {
  auto w = *Wallet::create(wallet_params());
  auto fund = funding_tx(1, {{100'000, ext(0)}});
  confirm(w, fund, 2);
  btc::OutPoint coin{btc::txid(fund), 0};
  seen(w, make_tx({coin}, {{99'000, chg(0)}}), 10);
  ASSERT_EQ(w.list_unspent().size(), 1u);  // the view is built and cached now
  Wallet moved(std::move(w));
  EXPECT_EQ(moved.list_unspent().size(), 1u);
  EXPECT_EQ(moved.list_unspent()[0].txout.value, 99'000u);
  EXPECT_TRUE(moved.canonical().spender(coin).has_value());
  auto other = *Wallet::create(wallet_params());
  ASSERT_TRUE(other.list_unspent().empty());
  other = std::move(moved);
  EXPECT_EQ(other.balance(), balance(0, 99'000, 0, 0));
}

TEST(Wallet, AncestorOfAConfirmedTransactionCountsAsConfirmedWithIt) {
  auto w = *Wallet::create(wallet_params());
  auto parent = funding_tx(1, {{50'000, ext(0)}});
  auto child = make_tx({{btc::txid(parent), 0}}, {{49'000, chg(0)}});
  ASSERT_TRUE(w.apply_update([&] {
    Update u;
    u.graph.txs[btc::txid(parent)] = parent;  // known from a scan, no anchor of its own
    return u;
  }()));
  EXPECT_TRUE(w.canonical().txs().empty());  // neither seen nor anchored
  confirm(w, child, 6);
  const auto* p = w.canonical().find(btc::txid(parent));
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->position.confirmed());
  EXPECT_EQ(p->position.anchor->block, block(6));
  EXPECT_EQ(w.balance(), balance(0, 0, 0, 49'000));
}

TEST(Wallet, LookAheadFindsPaymentsAndMovesTheRevealedIndex) {
  auto w = *Wallet::create(wallet_params());
  EXPECT_EQ(w.index().last_revealed(Keychain::External), std::nullopt);
  EXPECT_EQ(w.index().scripts(Keychain::External).size(), kDefaultLookahead);
  seen(w, funding_tx(1, {{1'000, ext(30)}}), 1);
  EXPECT_TRUE(w.list_unspent().empty());  // beyond the look-ahead

  seen(w, funding_tx(2, {{2'000, ext(20)}}), 2);
  EXPECT_EQ(w.index().last_revealed(Keychain::External), 20u);
  EXPECT_EQ(w.index().scripts(Keychain::External).size(), 21u + kDefaultLookahead);
  EXPECT_EQ(w.derivation_of(ext(30)), (Derivation{Keychain::External, 30}));
  EXPECT_EQ(w.list_unspent().size(), 2u);
  EXPECT_EQ(w.next_unused_address(Keychain::External)->first, 0u);
  EXPECT_EQ(w.staged().indexer.last_revealed.at(w.index().id(Keychain::External)), 20u);
}

TEST(Wallet, ChangeIndexCanBeGivenBackOnlyWhileNothingPaysToIt) {
  auto w = *Wallet::create(wallet_params());
  auto [reserved, script] = *w.next_unused_address(Keychain::Internal);
  EXPECT_EQ(reserved, 0u);
  EXPECT_EQ(script, chg(0));
  EXPECT_TRUE(w.mark_used(Keychain::Internal, reserved));
  EXPECT_EQ(w.next_unused_address(Keychain::Internal)->first, 1u);
  EXPECT_TRUE(w.unmark_used(Keychain::Internal, reserved).value());
  EXPECT_EQ(w.next_unused_address(Keychain::Internal)->first, 0u);
  EXPECT_FALSE(w.unmark_used(Keychain::Internal, reserved).value()) << "already unused";

  seen(w, funding_tx(1, {{5'000, chg(1)}}), 1);
  auto r = w.unmark_used(Keychain::Internal, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::IndexInUse);
  EXPECT_TRUE(w.index().is_used(Keychain::Internal, 1));
}

TEST(Wallet, UnspentOutputsComeInAStableOrder) {
  auto w = *Wallet::create(wallet_params());
  seen(w, funding_tx(1, {{1, chg(0)}, {2, ext(3)}}), 5);
  seen(w, funding_tx(2, {{3, ext(3)}, {4, ext(1)}}), 1);
  std::vector<std::pair<Keychain, std::uint32_t>> order;
  for (const auto& o : w.list_unspent()) order.emplace_back(o.keychain, o.derivation_index);
  const std::vector<std::pair<Keychain, std::uint32_t>> want = {{Keychain::External, 1},
                                                                {Keychain::External, 3},
                                                                {Keychain::External, 3},
                                                                {Keychain::Internal, 0}};
  EXPECT_EQ(order, want);
}

TEST(Wallet, PersistsThroughTheStoreAndLoadsBackTheSameState) {
  testing::TempDir dir;
  auto path = dir.file("wallet.sqlite");
  auto w = *Wallet::create(wallet_params());
  auto fund = funding_tx(1, {{100'000, ext(0)}, {5'000, ext(4)}});
  confirm(w, fund, 2);
  auto spend = make_tx({{btc::txid(fund), 0}}, {{60'000, chg(0)}, {39'000, stranger()}});
  seen(w, spend, 1001);
  w.lock_outpoint({btc::txid(fund), 1});
  ASSERT_TRUE(w.reveal_next_address(Keychain::External));
  {
    auto store = *WalletStore::open(path);
    ASSERT_TRUE(store.load());
    ASSERT_TRUE(store.write(w.take_staged()));
    // Later changes are written as they come.
    w.unlock_outpoint({btc::txid(fund), 1});
    w.lock_outpoint({btc::txid(spend), 0});
    ASSERT_TRUE(w.apply_update(chain_update({genesis(), block(2), block(3)})));
    ASSERT_TRUE(store.write(w.take_staged()));
  }
  auto stored = WalletStore::open(path)->load();
  ASSERT_TRUE(stored);
  auto back = Wallet::load(wallet_params(), *stored);
  ASSERT_TRUE(back) << back.error().what;
  EXPECT_EQ(back->tip(), w.tip());
  EXPECT_EQ(back->balance(), w.balance());
  EXPECT_EQ(back->locked_outpoints(), (std::set<btc::OutPoint>{{btc::txid(spend), 0}}));
  // Revealed to 4 by the payment, then one more by hand.
  EXPECT_EQ(back->index().last_revealed(Keychain::External), 5u);
  EXPECT_EQ(canonical_ids(*back), canonical_ids(w));
  EXPECT_EQ(back->tx_graph().initial_changeset(), w.tx_graph().initial_changeset());
  EXPECT_TRUE(back->staged().empty());

  struct Case {
    const char* name;
    WalletParams p;
  };
  Case wrong[] = {{"other receive descriptor", wallet_params("wpkh(other)")},
                  {"other change descriptor", wallet_params("wpkh(ext)", "wpkh(other)")},
                  {"other network", wallet_params("wpkh(ext)", "wpkh(int)", btc::Network::Signet)}};
  for (auto& c : wrong) {
    SCOPED_TRACE(c.name);
    auto r = Wallet::load(std::move(c.p), *stored);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Mismatch);
  }
  auto incomplete = *stored;
  incomplete.change_descriptor.reset();
  auto r = Wallet::load(wallet_params(), incomplete);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Mismatch);
}

TEST(Wallet, ScanRequestsCarryWhatAChainSourceNeedsAndItsAnswerApplies) {
  auto w = *Wallet::create(wallet_params());
  auto fund = funding_tx(1, {{8'000, ext(1)}});
  confirm(w, fund, 4);
  auto pending = funding_tx(2, {{9'000, ext(0)}});
  seen(w, pending, 50);

  auto sync = sync_request(w);
  EXPECT_EQ(sync.local_chain, (std::vector<BlockId>{block(4), genesis()}));
  EXPECT_EQ(sync.scripts, (std::vector<btc::Script>{ext(0), ext(1)}));
  EXPECT_EQ(sync.unconfirmed, std::vector<btc::Txid>{btc::txid(pending)});

  // A full scan walks scripts past the look-ahead; its answer moves the revealed index on.
  auto full = full_scan_request(w);
  EXPECT_EQ(*full.keychains.at(Keychain::Internal)(40), chg(40));
  Update u;
  u.chain = {genesis(), block(4), block(5)};
  u.graph.anchors.insert({Anchor{block(5), 1'600'000'005}, btc::txid(pending)});
  u.last_active_indices[Keychain::Internal] = 40;
  ASSERT_TRUE(w.apply_update(u));
  EXPECT_EQ(w.index().last_revealed(Keychain::Internal), 40u);
  EXPECT_TRUE(sync_request(w).unconfirmed.empty());
  EXPECT_EQ(w.balance().confirmed, 17'000u);
}

}  // namespace
}  // namespace tarnovell::engine
