// Wallet policies of the Bitcoin app (version 2): a descriptor template whose keys are "@0",
// "@1", … and the list of those keys as "[fingerprint/path]xpub" texts. The policies made here
// carry the empty name and no HMAC: single-key BIP-84 accounts, which the app takes as one of its
// default policies without registration.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "btc/bytes.h"

namespace tarnovell::hw {

struct WalletPolicy {
  std::string name;
  std::string descriptor_template;
  std::vector<std::string> keys;
};

// Splits a descriptor text (its "/<0;1>/*" steps already written "/**") into template and keys:
// every key expression (an optional origin in brackets, then an extended key) becomes "@" and its
// number in order of appearance; hardened steps of origins are written "'". nullopt when the text
// holds no key or a broken origin.
std::optional<WalletPolicy> split_policy(std::string_view descriptor);

// version 2, the name, the template's length and SHA-256, the number of keys and the Merkle root
// of the keys; its SHA-256 is the wallet id the device is given.
btc::Bytes serialize_policy(const WalletPolicy& p);
btc::Hash256 policy_id(const WalletPolicy& p);

}  // namespace tarnovell::hw
