#include "wallet/account_lists.h"

namespace tarnovell::wallet {

std::vector<Account> accounts_except(const std::vector<Account>& accounts, std::string_view id) {
  std::vector<Account> out;
  for (const auto& account : accounts)
    if (account.id != id) out.push_back(account);
  return out;
}

}  // namespace tarnovell::wallet
