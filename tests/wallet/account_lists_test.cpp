#include "wallet/account_lists.h"

#include <gtest/gtest.h>

using namespace tarnovell::wallet;

TEST(AccountLists, AccountsExceptKeepsTheOrder) {
  const std::vector<Account> list = {{"aaaaaaaaaaaa", "A", kind::Standard{1}, "d1"},
                                     {"bbbbbbbbbbbb", "B", kind::Jar{2, 500}, "d2"},
                                     {"cccccccccccc", "C", kind::Multisig{2, 3}, "d3"}};
  EXPECT_EQ(accounts_except(list, "bbbbbbbbbbbb"), (std::vector<Account>{list[0], list[2]}));
  EXPECT_EQ(accounts_except(list, "dddddddddddd"), list);
  EXPECT_TRUE(accounts_except({}, "main").empty());
}

TEST(AccountLists, UsedAccountIndexesTakesJarsAndStandardsInOrder) {
  const std::vector<Account> list = {{"a", "A", kind::Standard{1}, "d"},
                                     {"b", "B", kind::Multisig{2, 3}, "d"},
                                     {"c", "C", kind::Jar{3, 100}, "d"},
                                     {"d", "D", kind::Hardware{"ledger"}, "d"},
                                     {"e", "E", kind::Standard{2}, "d"}};
  EXPECT_EQ(used_account_indexes(list), (std::vector<std::uint32_t>{1, 3, 2}));
  EXPECT_TRUE(used_account_indexes({}).empty());
}
