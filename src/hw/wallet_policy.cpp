#include "hw/wallet_policy.h"

#include "btc/hash.h"
#include "btc/serialize.h"
#include "hw/merkle.h"

namespace tarnovell::hw {
namespace {

bool is_base58(char c) {
  return (c >= '1' && c <= '9') || (c >= 'A' && c <= 'Z' && c != 'I' && c != 'O') ||
         (c >= 'a' && c <= 'z' && c != 'l');
}

bool starts_extended_key(std::string_view s) {
  return s.starts_with("xpub") || s.starts_with("tpub");
}

}  // namespace

std::optional<WalletPolicy> split_policy(std::string_view text) {
  WalletPolicy p;
  std::size_t i = 0;
  while (i < text.size()) {
    std::string_view rest = text.substr(i);
    if (rest.front() != '[' && !starts_extended_key(rest)) {
      p.descriptor_template.push_back(text[i++]);
      continue;
    }
    std::string key;
    if (rest.front() == '[') {
      std::size_t close = rest.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      for (char c : rest.substr(0, close + 1)) key.push_back(c == 'h' || c == 'H' ? '\'' : c);
      i += close + 1;
      if (!starts_extended_key(text.substr(i))) return std::nullopt;
    }
    std::size_t start = i;
    while (i < text.size() && is_base58(text[i])) ++i;
    key.append(text.substr(start, i - start));
    p.descriptor_template += "@" + std::to_string(p.keys.size());
    p.keys.push_back(std::move(key));
  }
  if (p.keys.empty()) return std::nullopt;
  return p;
}

btc::Bytes serialize_policy(const WalletPolicy& p) {
  btc::Bytes out{0x02};
  out.push_back(static_cast<std::uint8_t>(p.name.size()));
  btc::append(out, btc::as_bytes(p.name));
  btc::write_compact_size(out, p.descriptor_template.size());
  btc::append(out, btc::sha256(btc::as_bytes(p.descriptor_template)));
  btc::write_compact_size(out, p.keys.size());
  std::vector<btc::Hash256> leaves;
  for (const auto& k : p.keys) leaves.push_back(merkle_leaf_hash(btc::as_bytes(k)));
  btc::append(out, merkle_root(leaves));
  return out;
}

btc::Hash256 policy_id(const WalletPolicy& p) {
  return btc::sha256(serialize_policy(p));
}

}  // namespace tarnovell::hw
