// The cost-average walk on hand-made rows, the expected figures worked out by hand from the
// prices in each case.
#include "commands/settings/cost_average.h"

#include <gtest/gtest.h>

namespace tarnovell::commands {
namespace {

constexpr std::uint64_t kHour = 3600;
constexpr std::uint64_t kT = 1'700'000'000;

wallet::TxRow row(std::int64_t delta, std::optional<std::uint32_t> height,
                  std::optional<std::uint64_t> time) {
  wallet::TxRow r;
  r.txid = std::to_string(delta) + "@" + std::to_string(time.value_or(0));
  r.delta = delta;
  r.height = height;
  r.time = time;
  return r;
}

net::PriceMap hourly(std::initializer_list<std::pair<std::uint64_t, double>> prices) {
  net::PriceMap m;
  for (auto [t, p] : prices) m[net::price_cache_key("EUR", t)] = p;
  return m;
}

TEST(CostAverage, SendsTakeTheirShareOfWhatWasPaid) {
  // Newest first, as the view lists them.
  const std::vector<wallet::TxRow> rows = {row(-50'000'000, 12, kT + 2 * kHour),
                                           row(50'000'000, 11, kT + kHour),
                                           row(50'000'000, 10, kT)};
  const auto prices = hourly({{kT, 20'000}, {kT + kHour, 40'000}});
  const auto c = cost_average(rows, prices, "EUR", 50'000, 50'000'000);
  // Held 1 BTC for 30,000, half of it sent: 0.5 BTC held for 15,000, worth 25,000.
  EXPECT_EQ(c.value, 25'000);
  EXPECT_EQ(c.invested, 15'000);
  EXPECT_EQ(c.avg_price, 30'000);
  EXPECT_EQ(c.pnl, 10'000);
  ASSERT_TRUE(c.pnl_pct);
  EXPECT_DOUBLE_EQ(*c.pnl_pct, 200.0 / 3.0);
  EXPECT_EQ(c.unpriced, 0u);
  EXPECT_EQ(receipt_times(rows), (std::vector<std::uint64_t>{kT + kHour, kT}));
}

TEST(CostAverage, UnpricedReceiptsCountOnlyInTheValue) {
  const std::vector<wallet::TxRow> rows = {row(-10'000, 5, kT + kHour), row(30'000, 4, kT),
                                           row(5'000, std::nullopt, std::nullopt)};
  const auto c = cost_average(rows, {}, "EUR", 60'000, 25'000);
  EXPECT_EQ(c.value, 15);
  EXPECT_EQ(c.invested, 0);
  EXPECT_EQ(c.avg_price, std::nullopt);
  EXPECT_EQ(c.pnl, 0);
  EXPECT_EQ(c.pnl_pct, std::nullopt);
  EXPECT_EQ(c.unpriced, 2u);
  EXPECT_EQ(receipt_times(rows), (std::vector<std::uint64_t>{kT}));
}

TEST(CostAverage, WalksByHeightThenTimeWithUnconfirmedLast) {
  // A send before any priced receipt changes nothing, whatever order the rows come in; within
  // one block the earlier time is walked first; the unconfirmed send comes after every block.
  const std::vector<wallet::TxRow> rows = {
      row(-20'000'000, std::nullopt, kT - kHour),  // unconfirmed, seen early
      row(-10'000'000, 7, kT + 10),                // same block as the receipt, later
      row(40'000'000, 7, kT),
      row(-30'000'000, 6, kT - 2 * kHour),  // before anything priced was held
  };
  const auto prices = hourly({{kT, 10'000}});
  const auto c = cost_average(rows, prices, "EUR", 20'000, 0);
  // 0.4 BTC for 4,000; 0.1 sent: 3,000 for 0.3; 0.2 sent: 1,000 for 0.1, worth 2,000.
  EXPECT_DOUBLE_EQ(c.invested, 1'000);
  EXPECT_DOUBLE_EQ(*c.avg_price, 10'000);
  EXPECT_DOUBLE_EQ(c.pnl, 1'000);
  EXPECT_DOUBLE_EQ(*c.pnl_pct, 100);
  EXPECT_EQ(c.value, 0);
}

TEST(CostAverage, SellingEverythingLeavesNothingToAverage) {
  const std::vector<wallet::TxRow> rows = {row(-70'000, 3, kT + kHour), row(60'000, 2, kT)};
  const auto c = cost_average(rows, hourly({{kT, 30'000}}), "EUR", 30'000, 0);
  EXPECT_EQ(c.invested, 0);
  EXPECT_EQ(c.avg_price, std::nullopt);
  EXPECT_EQ(c.pnl_pct, std::nullopt);
  EXPECT_EQ(c.pnl, 0);
}

}  // namespace
}  // namespace tarnovell::commands
