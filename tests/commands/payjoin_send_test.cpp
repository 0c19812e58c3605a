#include "commands/spend/payjoin_send.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnovell::commands {
namespace {

TEST(PayjoinSend, MinimumFeeRateAndLargestContribution) {
  const std::vector<std::pair<double, std::uint64_t>> rates = {
      {0.5, 250}, {1.0, 250}, {2.0, 500}, {2.3, 575}, {2.0001, 501}};
  for (const auto& [sat_per_vbyte, want] : rates)
    EXPECT_EQ(payjoin_min_fee_rate(sat_per_vbyte), want) << sat_per_vbyte;
  // 575 × 280 = 161,000, so exactly 161; one more weight unit's worth rounds up.
  EXPECT_EQ(payjoin_max_contribution(575), 161u);
  EXPECT_EQ(payjoin_max_contribution(500), 140u);
  EXPECT_EQ(payjoin_max_contribution(501), 141u);
}

TEST(PayjoinSend, OutpointListedNeedsTxidAndIndex) {
  btc::OutPoint a;
  a.txid.bytes[0] = 1;
  a.vout = 2;
  btc::OutPoint same_txid = a;
  same_txid.vout = 3;
  btc::OutPoint same_index = a;
  same_index.txid.bytes[0] = 2;
  const std::vector<btc::OutPoint> list = {same_txid, same_index};
  EXPECT_FALSE(outpoint_listed(a, list));
  EXPECT_TRUE(outpoint_listed(same_index, list));
  EXPECT_FALSE(outpoint_listed(a, {}));
}

}  // namespace
}  // namespace tarnovell::commands
