#include "engine/spending_policy.h"

#include <gtest/gtest.h>

namespace tarnovell::engine {
namespace {

const char* kA = "02a1633cafcc01ebfb6d78e39f687a1f0995c62fc95f51ead10a02ee0be551b5dc";
const char* kB = "03defdea4cdb677750a420fee807eacf21eb9898ae79b9768766e4faa04a2d4a34";
const char* kC = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";

PolicyNode policy_of(const std::string& text) {
  auto d = btc::parse_descriptor(text);
  EXPECT_TRUE(d) << text << ": " << (d ? "" : d.error().what);
  auto p = spending_policy(*d);
  EXPECT_TRUE(p) << (p ? "" : p.error().what);
  return *p;
}

TEST(SpendingPolicy, InheritanceBranchesGiveTheHeirsTimelockOnly) {
  auto p = policy_of(std::string("wsh(or_d(pk(") + kA + "),and_v(v:pkh(" + kB + "),older(4320))))");
  ASSERT_EQ(p.kind, PolicyNode::Kind::Threshold);
  EXPECT_EQ(p.id, "0");
  EXPECT_EQ(p.k, 1u);
  ASSERT_EQ(p.items.size(), 2u);
  EXPECT_EQ(p.items[1].id, "0.1");

  struct Case {
    const char* name;
    PolicyPath path;
    std::optional<std::optional<std::uint32_t>> csv;  // outer nullopt: refused
  };
  const Case cases[] = {
      {"owner", {{"0", {0}}}, std::optional<std::uint32_t>{}},
      {"heir", {{"0", {1}}}, std::optional<std::uint32_t>{4320}},
      {"no choice", {}, std::nullopt},
      {"both at a 1-of-2", {{"0", {0, 1}}}, std::nullopt},
      {"no such branch", {{"0", {2}}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = spending_condition(p, c.path);
    ASSERT_EQ(r.has_value(), c.csv.has_value());
    if (r) {
      EXPECT_EQ(*r, *c.csv);
    }
  }
}

TEST(SpendingPolicy, VaultPathsNestAndCombine) {
  // Path 0: 2 of A, B; path 1: C after 5 blocks; path 2: A and C after 10 blocks.
  auto p = policy_of(std::string("wsh(or_d(multi(2,") + kA + "," + kB + "),or_i(and_v(v:pk(" + kC +
                     "),older(5)),and_v(v:pk(" + kA + "),and_v(v:pk(" + kC + "),older(10))))))");
  EXPECT_EQ(*spending_condition(p, {{"0", {0}}}), std::nullopt);
  EXPECT_EQ(*spending_condition(p, {{"0", {1}}, {"0.1", {0}}}), 5u);
  EXPECT_EQ(*spending_condition(p, {{"0", {1}}, {"0.1", {1}}}), 10u);
  EXPECT_FALSE(spending_condition(p, {{"0", {1}}}));  // the inner choice is missing
}

TEST(SpendingPolicy, SingleKeyAndMultisigNeedNoChoice) {
  EXPECT_EQ(*spending_condition(policy_of(std::string("wpkh(") + kA + ")"), {}), std::nullopt);
  auto ms = policy_of(std::string("wsh(sortedmulti(2,") + kA + "," + kB + "," + kC + "))");
  EXPECT_EQ(ms.kind, PolicyNode::Kind::Multisig);
  EXPECT_EQ(ms.k, 2u);
  // A height lock and a time lock (bit 22) on one path cannot both be met by one nSequence.
  auto mixed =
      policy_of(std::string("wsh(and_v(v:pk(") + kA + "),and_v(v:older(10),older(4194305))))");
  EXPECT_FALSE(spending_condition(mixed, {}));
}

}  // namespace
}  // namespace tarnovell::engine
