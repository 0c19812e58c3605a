// Plain operations over lists of accounts; the lists keep the order in which accounts were added.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "wallet/account.h"

namespace tarnovell::wallet {

// The accounts whose id differs from id, in list order.
std::vector<Account> accounts_except(const std::vector<Account>& accounts, std::string_view id);

// The BIP-84 account index of every jar and standard account, in list order; other kinds are
// skipped.
std::vector<std::uint32_t> used_account_indexes(const std::vector<Account>& accounts);

}  // namespace tarnovell::wallet
