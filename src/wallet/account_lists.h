// Plain operations over lists of accounts; the lists keep the order in which accounts were added.
#pragma once

#include <string_view>
#include <vector>

#include "wallet/account.h"

namespace tarnovell::wallet {

// The accounts whose id differs from id, in list order.
std::vector<Account> accounts_except(const std::vector<Account>& accounts, std::string_view id);

}  // namespace tarnovell::wallet
