// The JSON form of accounts as the account list file and the account replies write them: an
// object per account and kind, keys in their fixed order, the kind's "type" first.
#pragma once

#include <string_view>

#include "base/json.h"
#include "wallet/account.h"

namespace tarnovell::wallet {

// "owner" or "heir".
std::string_view role_name(Role role);
// "main", "multisig", "inheritance", "hardware", "vault", "jar" or "standard".
std::string_view kind_tag(const Kind& kind);

// {"threshold":…,"keys":[…],"blocks":…}
Json vault_path_json(const VaultPath& path);
// {"type":<tag>, then the variant's fields in declaration order}
Json kind_json(const Kind& kind);
// {"id":…,"name":…,"kind":{…},"descriptor":…}
Json account_json(const Account& account);

}  // namespace tarnovell::wallet
