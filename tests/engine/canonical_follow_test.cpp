// The canonical view kept up to date with each change must be the view built anew from the same
// graph and chain: after blocks, payments, sightings, replacements, evictions and reorganisations.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/canonical_view.h"
#include "wallet_fixture.h"

namespace tarnovell::engine::testing {
namespace {

// Compares a CanonicalView carried through a change, field by field, with one constructed from the
// wallet's present graph and chain. follow_one drives both tests: it makes a view, applies a
// change, hands the staged graph and chain deltas to follow, and compares when follow reports
// success. One test pins, for scripted steps, which of them can be followed. The other runs seeded
// random steps and also compares the wallet's coins with those of a wallet loaded from the
// gathered change sets.
void expect_as_built(const CanonicalView& got, const Wallet& w, const std::string& where) {
  const CanonicalView built(w.tx_graph(), w.local_chain());
  // The loop below indexes both lists with one counter, so unequal sizes must stop here. The
  // assertion leaves only this function, not the calling test.
  ASSERT_EQ(got.txs().size(), built.txs().size()) << where;
  for (std::size_t i = 0; i < built.txs().size(); ++i) {
    const auto& a = got.txs()[i];
    const auto& b = built.txs()[i];
    EXPECT_EQ(a.txid, b.txid) << where << " at " << i;
    EXPECT_EQ(a.tx, b.tx) << where << " at " << i;
    EXPECT_EQ(a.node, b.node) << where << " at " << i;
    EXPECT_EQ(a.position.anchor, b.position.anchor) << where << " at " << i;
    EXPECT_EQ(a.position.first_seen, b.position.first_seen) << where << " at " << i;
    EXPECT_EQ(a.position.last_seen, b.position.last_seen) << where << " at " << i;
    EXPECT_EQ(a.own_anchor, b.own_anchor) << where << " at " << i;
    // Its own exactly when the node holds it.
    const auto& held = w.tx_graph().nodes()[b.node].anchors;
    // A parent confirmed through its child has an anchor in its position that its own node lacks,
    // so own_anchor must be false there. The && also keeps an empty anchor from being
    // dereferenced.
    EXPECT_EQ(b.own_anchor, b.position.anchor && held.contains(*b.position.anchor))
        << where << " at " << i;
  }
  // Walks the whole graph, not just the canonical list, so that an entry left behind for a
  // transaction that is no longer canonical shows up too.
  for (const auto& [id, tx] : w.tx_graph().txs()) {
    const auto* a = got.find(id);
    const auto* b = built.find(id);
    ASSERT_EQ(a != nullptr, b != nullptr) << where;
    if (a) EXPECT_EQ(a->txid, id) << where;
    // Inputs are asked about as well as outputs because a prevout may belong to a transaction the
    // graph does not hold.
    for (const auto& in : tx.inputs) EXPECT_EQ(got.spender(in.prevout), built.spender(in.prevout));
    for (std::uint32_t i = 0; i < tx.outputs.size(); ++i)
      EXPECT_EQ(got.spender({id, i}), built.spender({id, i})) << where;
  }
}

// The wallet's coins as kept through its changes, against a wallet loaded from what it stored.
void expect_coins_as_loaded(const Wallet& w, const WalletChangeSet& stored,
                            const std::string& where) {
  auto loaded = Wallet::load(wallet_params(), stored);
  ASSERT_TRUE(loaded) << where;
  // Entries are compared by position, so the same coins in another order fail as well.
  for (const bool spent : {false, true}) {
    const auto got = spent ? w.list_outputs() : w.list_unspent();
    const auto want = spent ? loaded->list_outputs() : loaded->list_unspent();
    ASSERT_EQ(got.size(), want.size()) << where;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].outpoint, want[i].outpoint) << where << " at " << i;
      EXPECT_EQ(got[i].txout, want[i].txout) << where << " at " << i;
      EXPECT_EQ(got[i].derivation_index, want[i].derivation_index) << where << " at " << i;
      EXPECT_EQ(got[i].position.anchor, want[i].position.anchor) << where << " at " << i;
      EXPECT_EQ(got[i].spent_by, want[i].spent_by) << where << " at " << i;
    }
  }
  EXPECT_EQ(w.balance(), loaded->balance()) << where;
}

// One change to the wallet, followed by a view of its own made before it; answers whether the
// view could follow. The wallet's own view and coins follow the same change; `stored` gathers
// what the wallet staged, as its store would.
template <class Change>
bool follow_one(Wallet& w, const std::string& name, Change change,
                WalletChangeSet* stored = nullptr) {
  CanonicalView view(w.tx_graph(), w.local_chain());
  // Both results are dropped: the calls make the wallet work out its view and coins before the
  // change, so that there is something to carry through it.
  w.canonical();
  w.list_unspent();
  // What was staged earlier goes to the store, and the next line empties the stage for callers
  // without one. After change() the stage then holds this change alone, which is what follow must
  // be given.
  if (stored) stored->merge(w.take_staged());
  w.take_staged();
  change();
  const bool followed =
      view.follow(w.tx_graph(), w.local_chain(), w.staged().local_chain, w.staged().tx_graph);
  // A view that could not follow is thrown away unchecked. The wallet's own view is compared in
  // either case, so it must be right after such a change too.
  if (followed) expect_as_built(view, w, name);
  expect_as_built(w.canonical(), w, name + " (the wallet's own)");
  if (stored) {
    // Merges into a copy, because the next call takes the same staged changes into `stored`
    // itself.
    WalletChangeSet all = *stored;
    all.merge(WalletChangeSet(w.staged()));
    expect_coins_as_loaded(w, all, name);
  }
  return followed;
}

// Makes an update that adds or replaces one block. With the tip at 4, height 5 gives the chain {4,
// 5}; with the tip at 5, height 5 and another fork give {4, new 5}, which joins at 4 and displaces
// the old block. `txs` are added whole and anchored, while `anchored` names transactions the graph
// should already know. The height must be at least 1, since the block below is looked up.
Update block_update(const Wallet& w, std::uint32_t height, std::uint8_t fork,
                    const std::vector<btc::Transaction>& txs,
                    const std::vector<btc::Txid>& anchored = {}) {
  Update u;
  u.chain = {w.tip(), block(height, fork)};
  if (w.tip().height >= height) {
    auto below = w.local_chain().hash_at(height - 1);
    EXPECT_TRUE(below.has_value());
    u.chain = {{height - 1, below.value_or(BlockHash{})}, block(height, fork)};
  }
  // The time follows from the height, so anchors made here for the same block are equal: height 3
  // gives 1'600'000'003, the value one step below writes out by hand.
  const Anchor a{block(height, fork), 1'600'000'000u + height};
  for (const auto& tx : txs) {
    u.graph.txs[btc::txid(tx)] = tx;
    u.graph.anchors.insert({a, btc::txid(tx)});
  }
  for (const auto& id : anchored) u.graph.anchors.insert({a, id});
  return u;
}

TEST(CanonicalFollow, WhatASyncMostlyBringsIsFollowedAndTheRestBuiltAnew) {
  auto w = *Wallet::create(wallet_params());
  auto fund = funding_tx(1, {{100'000, ext(0)}, {50'000, ext(1)}});
  ASSERT_TRUE(w.apply_update(block_update(w, 2, 0, {fund})));
  const btc::OutPoint coin{btc::txid(fund), 0}, other{btc::txid(fund), 1};
  // Two separate branches: pay and child descend from `coin`, parent2 and child2 from `other`.
  // rival and rival2 both spend child2's output, so only one of them can be canonical.
  auto pay = make_tx({coin}, {{99'000, chg(0)}});
  auto child = make_tx({{btc::txid(pay), 0}}, {{98'000, chg(1)}});
  auto parent2 = make_tx({other}, {{49'000, chg(2)}});
  auto child2 = make_tx({{btc::txid(parent2), 0}}, {{48'000, chg(3)}});
  auto rival = make_tx({{btc::txid(child2), 0}}, {{47'000, chg(4)}});
  auto rival2 = make_tx({{btc::txid(child2), 0}}, {{46'000, chg(5)}});
  auto late = funding_tx(2, {{7'000, ext(2)}});

  struct Step {
    std::string name;
    std::function<void()> change;
    bool followed;
  };
  // Order matters, as each step starts from the wallet the last one left. follow_one makes a new
  // view each time, so a step that cannot be followed does not spoil the next. The steps expected
  // to fail displace a transaction, evict one or replace a block; the times rise so that each
  // later sighting outranks the earlier ones.
  const std::vector<Step> steps = {
      {"a payment seen", [&] { seen(w, pay, 100); }, true},
      {"its child seen", [&] { seen(w, child, 110); }, true},
      {"the payment seen again, later", [&] { seen(w, pay, 120); }, true},
      {"an empty block", [&] { ASSERT_TRUE(w.apply_update(block_update(w, 3, 0, {}))); }, true},
      // The parent has no anchor of its own: it counts as confirmed with its child.
      {"the child confirmed",
       [&] { ASSERT_TRUE(w.apply_update(block_update(w, 4, 0, {}, {btc::txid(child)}))); }, true},
      {"the parent confirmed below it",
       [&] {
         Update u;
         // Names the empty block added earlier, which the chain already has, so this update needs
         // no chain part.
         u.graph.anchors.insert({Anchor{block(3), 1'600'000'003u}, btc::txid(pay)});
         ASSERT_TRUE(w.apply_update(u));
       },
       true},
      {"a parent and child new in one block",
       [&] {
         ASSERT_TRUE(w.apply_update(block_update(w, 5, 0, {parent2, child2})));
       },
       true},
      {"a payment from outside, new and unconfirmed",
       [&] { ASSERT_TRUE(w.apply_unconfirmed_txs({late}, 130)); }, true},
      {"a spend seen", [&] { seen(w, rival, 140); }, true},
      {"its replacement", [&] { seen(w, rival2, 150); }, false},
      {"the replaced one seen again", [&] { seen(w, rival, 160); }, false},
      {"an eviction", [&] { ASSERT_TRUE(w.apply_evicted_txs({btc::txid(rival)}, 170)); }, false},
      {"a reorganisation", [&] { ASSERT_TRUE(w.apply_update(block_update(w, 5, 1, {parent2}))); },
       false},
  };
  // The flag is compared both ways: a step that starts to be followed where a rebuild was expected
  // fails as well.
  for (const auto& step : steps)
    EXPECT_EQ(follow_one(w, step.name, step.change), step.followed) << step.name;
}

// Random histories: each step one of the changes a chain source can bring, hostile ones too.
TEST(CanonicalFollow, RandomHistoriesMatchAFullBuild) {
  // 25 seeds of 60 steps. The seed and step in each message are enough to replay a failure with
  // the same standard library; others may map the generator's numbers differently.
  for (std::uint32_t seed = 1; seed <= 25; ++seed) {
    std::mt19937 rng(seed);
    // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap, hence the checks for empty lists
    // before the calls below.
    auto pick = [&](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    auto w = *Wallet::create(wallet_params());
    WalletChangeSet stored;
    std::vector<btc::Transaction> known;
    // salt keeps funding transactions apart and tag keeps spends apart: a second spend of one coin
    // to the same address still differs in its amount.
    std::uint32_t salt = 0, tag = 0;
    // Mostly to addresses already derived, as most payments are.
    auto to = [&] { return static_cast<std::uint32_t>(pick(12)); };
    std::uint64_t now = 1000;
    // Lists all outputs of canonical transactions, spent ones and strangers' included, so the
    // spends below can conflict with each other.
    auto spendable = [&] {
      std::vector<btc::OutPoint> out;
      for (const auto& c : w.canonical().txs())
        for (std::uint32_t i = 0; i < c.tx->outputs.size(); ++i) out.push_back({c.txid, i});
      return out;
    };
    for (int step = 0; step < 60; ++step) {
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      // The answer is ignored: here only equal results count, not which changes can be followed.
      follow_one(
          w, where,
          [&] {
            now += 10;
            // Without coins each kind turns into a funding. A kind whose own condition fails, such
            // as 6 with the tip at height 1, falls through to the last branch, which is otherwise
            // for 8.
            const auto kind = pick(9);
            const auto coins = spendable();
            if (kind == 0 || coins.empty()) {
              ++salt;
              auto tx = funding_tx(salt, {{10'000 + salt, ext(to())}, {5'000, stranger()}});
              known.push_back(tx);
              if (pick(2)) {
                seen(w, tx, now);
              } else {
                ASSERT_TRUE(w.apply_update(block_update(w, w.tip().height + 1, 0, {tx})));
              }
            } else if (kind <= 2) {
              // A spend of a canonical output, now and then of one already spent.
              auto tx = make_tx({coins[pick(coins.size())]}, {{1'000 + tag, chg(to())}});
              ++tag;
              known.push_back(tx);
              seen(w, tx, now);
            } else if (kind == 3) {
              // A block confirming some of what is known, and perhaps a new parent and child.
              std::vector<btc::Txid> anchored;
              // known is never pruned, so replaced and evicted transactions can be picked, and two
              // rivals for one coin may be anchored in the same block.
              for (const auto& tx : known)
                if (pick(3) == 0) anchored.push_back(btc::txid(tx));
              std::vector<btc::Transaction> fresh;
              if (pick(2)) {
                auto parent = funding_tx(++salt, {{20'000, ext(to())}});
                fresh = {parent, make_tx({{btc::txid(parent), 0}}, {{19'000, chg(to())}})};
                known.insert(known.end(), fresh.begin(), fresh.end());
              }
              ASSERT_TRUE(w.apply_update(block_update(w, w.tip().height + 1, 0, fresh, anchored)));
            } else if (kind == 4 && !known.empty()) {
              seen(w, known[pick(known.size())], now);
            } else if (kind == 5 && !known.empty()) {
              ASSERT_TRUE(w.apply_evicted_txs({btc::txid(known[pick(known.size())])}, now));
            } else if (kind == 6 && w.tip().height > 1) {
              // The top block replaced, with some of what is known in the new one.
              std::vector<btc::Txid> anchored;
              for (const auto& tx : known)
                if (pick(3) == 0) anchored.push_back(btc::txid(tx));
              // From 1 to 200, never the 0 that appended blocks use, so such a block is really
              // displaced.
              const auto fork = static_cast<std::uint8_t>(1 + pick(200));
              ASSERT_TRUE(w.apply_update(block_update(w, w.tip().height, fork, {}, anchored)));
            } else if (kind == 7 && !known.empty() && w.tip().height > 1) {
              // An anchor in a block the chain already has.
              Update u;
              // With the tip at 5 this gives 1 to 5. The chain may hold no hash for a height, and
              // then the step changes nothing.
              const auto height = static_cast<std::uint32_t>(1 + pick(w.tip().height));
              if (auto hash = w.local_chain().hash_at(height)) {
                u.graph.anchors.insert({Anchor{{height, *hash}, 1'600'000'000u + height},
                                        btc::txid(known[pick(known.size())])});
                ASSERT_TRUE(w.apply_update(u));
              }
            } else if (!known.empty()) {
              // An anchor in a block the chain does not have (yet).
              Update u;
              // One or two above the tip, so a block added later can make the anchor count without
              // any change to the graph.
              u.graph.anchors.insert(
                  {Anchor{block(w.tip().height + 1 + static_cast<std::uint32_t>(pick(2))),
                          1'600'000'000u},
                   btc::txid(known[pick(known.size())])});
              ASSERT_TRUE(w.apply_update(u));
            }
          },
          &stored);
      // Assertions inside the change leave only the lambda, so this check is what ends the run at
      // the first failing step.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tarnovell::engine::testing
