#include "wallet/account_json.h"

#include <iterator>
#include <type_traits>
#include <variant>

namespace tarnovell::wallet {

std::string_view role_name(Role role) {
  return role == Role::Heir ? "heir" : "owner";
}

std::string_view kind_tag(const Kind& kind) {
  static constexpr std::string_view kTags[] = {"main",  "multisig", "inheritance", "hardware",
                                               "vault", "jar",      "standard"};
  static_assert(std::size(kTags) == std::variant_size_v<Kind>);
  return kTags[kind.index()];
}

Json vault_path_json(const VaultPath& path) {
  Json j = Json::object();
  j["threshold"] = path.threshold;
  j["keys"] = path.keys;
  j["blocks"] = path.blocks;
  return j;
}

Json kind_json(const Kind& kind) {
  Json j = Json::object();
  j["type"] = kind_tag(kind);
  std::visit(
      [&j](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, kind::Multisig>) {
          j["threshold"] = k.threshold;
          j["total"] = k.total;
        } else if constexpr (std::is_same_v<K, kind::Inheritance>) {
          j["blocks"] = k.blocks;
          j["role"] = role_name(k.role);
        } else if constexpr (std::is_same_v<K, kind::Hardware>) {
          j["device"] = k.device;
        } else if constexpr (std::is_same_v<K, kind::Vault>) {
          j["keys"] = k.keys;
          Json paths = Json::array();
          for (const auto& p : k.paths) paths.push_back(vault_path_json(p));
          j["paths"] = std::move(paths);
          j["me"] = k.me;
        } else if constexpr (std::is_same_v<K, kind::Jar>) {
          j["index"] = k.index;
          j["goal"] = k.goal;
        } else if constexpr (std::is_same_v<K, kind::Standard>) {
          j["index"] = k.index;
        }
      },
      kind);
  return j;
}

Json account_json(const Account& account) {
  Json j = Json::object();
  j["id"] = account.id;
  j["name"] = account.name;
  j["kind"] = kind_json(account.kind);
  j["descriptor"] = account.descriptor;
  return j;
}

}  // namespace tarnovell::wallet
