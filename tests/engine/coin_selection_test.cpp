#include "engine/coin_selection.h"

#include <gtest/gtest.h>

#include <set>

namespace tarnovell::engine {
namespace {

// P2WPKH figures: a signed input weighs 272 WU at most, an output 124 WU, the rest of a
// one-output transaction 10 bytes + marker = 42 + 124 WU.
constexpr std::uint32_t kInputWeight = 272;
constexpr std::uint32_t kOutputWeight = 124;

SelectionParams params(std::uint64_t target, std::uint64_t rate) {
  SelectionParams p;
  p.target = target;
  p.fee_rate = rate;
  p.long_term_fee_rate = 2'500;
  p.base_weight = 42 + kOutputWeight;
  p.change_weight = kOutputWeight;
  p.change_spend_weight = kInputWeight;
  p.min_change = 294;
  return p;
}

CoinCandidate coin(std::uint32_t n, std::uint64_t value, std::uint32_t weight = kInputWeight) {
  CoinCandidate c;
  c.outpoint.txid.bytes[0] = static_cast<std::uint8_t>(n);
  c.outpoint.txid.bytes[1] = static_cast<std::uint8_t>(n >> 8);
  c.outpoint.vout = n;
  c.value = value;
  c.input_weight = weight;
  return c;
}

TEST(CoinSelection, FeesAreChargedOnWholeVirtualBytes) {
  struct Case {
    std::uint64_t rate, weight, fee;
  };
  const Case cases[] = {
      {250, 561, 141},  // 1 sat/vB, 140.25 vB -> 141 vB
      {625, 561, 353},  // 2.5 sat/vB: 352.5 rounds up
      {500'000, 400, 200'000},
      {250, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(fee_for_weight(c.rate, c.weight), c.fee);
}

TEST(CoinSelection, ExactMatchNeedsNoChange) {
  auto p = params(50'000, 1'000);  // 4 sat/vB
  auto need = 50'000 + fee_for_weight(1'000, tx_weight(p, kInputWeight, 1, false));
  std::vector<CoinCandidate> pool = {coin(1, 200'000), coin(2, need), coin(3, 80'000)};
  std::mt19937_64 rng(1);
  auto s = select_coins({}, pool, p, rng);
  ASSERT_TRUE(s) << s.error().what;
  EXPECT_EQ(s->algorithm, SelectionAlgorithm::BranchAndBound);
  ASSERT_EQ(s->chosen.size(), 1u);
  EXPECT_EQ(s->chosen[0].outpoint, pool[1].outpoint);
  EXPECT_FALSE(s->change);
  EXPECT_EQ(s->fee, need - 50'000);
}

TEST(CoinSelection, RefusesWhatCannotBePaid) {
  std::mt19937_64 rng(1);
  auto none = select_coins({}, {}, params(1'000, 250), rng);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, ErrorKind::NoCoins);

  auto p = params(10'000, 250);
  auto short_by = select_coins({coin(1, 6'000)}, {coin(2, 4'000)}, p, rng);
  ASSERT_FALSE(short_by);
  EXPECT_EQ(short_by.error().kind, ErrorKind::InsufficientFunds);
  EXPECT_EQ(short_by.error().available, 10'000u);
  EXPECT_EQ(short_by.error().needed,
            10'000 + fee_for_weight(250, tx_weight(p, 2 * kInputWeight, 2, false)));
}

// The smallest waste of any changeless subset in the window, by trying every subset.
std::optional<std::int64_t> brute_force_waste(const std::vector<CoinCandidate>& pool,
                                              std::int64_t target, std::int64_t cost_of_change,
                                              const SelectionParams& p) {
  std::optional<std::int64_t> best;
  for (std::uint32_t mask = 1; mask < (1u << pool.size()); ++mask) {
    std::int64_t eff = 0;
    std::vector<CoinCandidate> set;
    bool positive = true;
    for (std::size_t i = 0; i < pool.size(); ++i) {
      if (!(mask & (1u << i))) continue;
      auto e = effective_value(pool[i], p.fee_rate);
      if (e <= 0) positive = false;
      eff += e;
      set.push_back(pool[i]);
    }
    if (!positive || eff < target || eff > target + cost_of_change) continue;
    auto w = waste(set, static_cast<std::uint64_t>(eff - target), p);
    if (!best || w < *best) best = w;
  }
  return best;
}

TEST(CoinSelection, BranchAndBoundFindsTheLeastWastefulChangelessSet) {
  std::mt19937_64 rng(7);
  int solved = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    auto rate = std::uniform_int_distribution<std::uint64_t>(250, 25'000)(rng);
    auto p = params(0, rate);
    std::vector<CoinCandidate> pool;
    auto n = std::uniform_int_distribution<int>(1, 11)(rng);
    for (int i = 0; i < n; ++i) {
      auto w = std::uniform_int_distribution<std::uint32_t>(200, 700)(rng);
      pool.push_back(coin(i, std::uniform_int_distribution<std::uint64_t>(1'000, 60'000)(rng), w));
    }
    std::int64_t target = std::uniform_int_distribution<std::int64_t>(1'000, 150'000)(rng);
    std::int64_t cost_of_change = std::uniform_int_distribution<std::int64_t>(0, 3'000)(rng);
    auto expected = brute_force_waste(pool, target, cost_of_change, p);
    auto picked = branch_and_bound(pool, target, cost_of_change, p, 100'000);
    ASSERT_EQ(picked.has_value(), expected.has_value());
    if (!picked) continue;
    ++solved;
    std::vector<CoinCandidate> set;
    std::int64_t eff = 0;
    for (auto i : *picked) {
      set.push_back(pool[i]);
      eff += effective_value(pool[i], rate);
    }
    EXPECT_EQ(waste(set, static_cast<std::uint64_t>(eff - target), p), *expected);
  }
  EXPECT_GT(solved, 30);  // the rounds exercise the search, not only its refusals
}

TEST(CoinSelection, PropertiesHoldOverRandomWallets) {
  std::mt19937_64 rng(42);
  for (int round = 0; round < 1'000; ++round) {
    SCOPED_TRACE(round);
    auto rate = std::uniform_int_distribution<std::uint64_t>(250, 50'000)(rng);
    auto p = params(std::uniform_int_distribution<std::uint64_t>(1'000, 2'000'000)(rng), rate);
    std::vector<CoinCandidate> must, optional;
    auto n = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int i = 0; i < n; ++i) {
      auto value = std::uniform_int_distribution<std::uint64_t>(300, 500'000)(rng);
      auto c = coin(i, value, std::uniform_int_distribution<std::uint32_t>(200, 900)(rng));
      (std::uniform_int_distribution<int>(0, 9)(rng) == 0 ? must : optional).push_back(c);
    }
    auto s = select_coins(must, optional, p, rng);
    if (!s) {
      ASSERT_NE(s.error().kind, ErrorKind::InvalidRequest);
      if (n == 0) {
        EXPECT_EQ(s.error().kind, ErrorKind::NoCoins);
        continue;
      }
      // Even every coin worth its fee together cannot pay.
      ASSERT_EQ(s.error().kind, ErrorKind::InsufficientFunds);
      auto all = must;
      for (const auto& c : optional)
        if (effective_value(c, rate) > 0) all.push_back(c);
      std::uint64_t value = 0, weight = 0;
      for (const auto& c : all) value += c.value, weight += c.input_weight;
      EXPECT_LT(value, p.target + fee_for_weight(rate, tx_weight(p, weight, all.size(), false)));
      continue;
    }
    std::set<btc::OutPoint> seen;
    std::uint64_t weight = 0;
    for (const auto& c : s->chosen) {
      EXPECT_TRUE(seen.insert(c.outpoint).second) << "a coin chosen twice";
      weight += c.input_weight;
    }
    for (const auto& c : must) EXPECT_TRUE(seen.contains(c.outpoint)) << "a must coin left out";
    EXPECT_EQ(s->selected_value, p.target + s->fee + s->change.value_or(0));
    auto required =
        fee_for_weight(rate, tx_weight(p, weight, s->chosen.size(), s->change.has_value()));
    EXPECT_GE(s->fee, required);
    if (s->change) {
      EXPECT_GE(*s->change, p.min_change);
      EXPECT_EQ(s->fee, required);
    } else {
      // What a change output would have kept: at most dust plus that output's own cost, or
      // the branch-and-bound window; plus rounding: a sat per input and one virtual byte.
      auto bound = std::max(p.min_change + fee_for_weight(rate, p.change_weight),
                            fee_for_weight(rate, p.change_weight) +
                                fee_for_weight(p.long_term_fee_rate, p.change_spend_weight)) +
                   s->chosen.size() + fee_for_weight(rate, 4);
      EXPECT_LE(s->fee - required, bound);
    }
  }
}

}  // namespace
}  // namespace tarnovell::engine
