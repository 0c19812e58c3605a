#include "wallet/account_json.h"

#include <gtest/gtest.h>

namespace tarnovell::wallet {
namespace {

TEST(AccountJson, EveryKindTypeFirstThenItsFields) {
  struct Case {
    Kind kind;
    std::string_view json;
  };
  const Case cases[] = {
      {kind::Main{}, R"({"type":"main"})"},
      {kind::Multisig{2, 3}, R"({"type":"multisig","threshold":2,"total":3})"},
      {kind::Inheritance{65535, Role::Owner},
       R"({"type":"inheritance","blocks":65535,"role":"owner"})"},
      {kind::Inheritance{4320, Role::Heir},
       R"({"type":"inheritance","blocks":4320,"role":"heir"})"},
      {kind::Hardware{"ledger"}, R"({"type":"hardware","device":"ledger"})"},
      {kind::Vault{3, {{2, {0, 1, 2}, 0}, {1, {1}, 4320}}, 1},
       R"({"type":"vault","keys":3,"paths":[{"threshold":2,"keys":[0,1,2],"blocks":0},)"
       R"({"threshold":1,"keys":[1],"blocks":4320}],"me":1})"},
      {kind::Vault{0, {}, 0}, R"({"type":"vault","keys":0,"paths":[],"me":0})"},
      {kind::Jar{2, 5000}, R"({"type":"jar","index":2,"goal":5000})"},
      {kind::Standard{4294967295u}, R"({"type":"standard","index":4294967295})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_compact(kind_json(c.kind)), c.json);
}

TEST(AccountJson, AccountKeysAndTextEscapes) {
  Account a{"0123456789ab", "Sparen \"Ä\"\\\n\x01", kind::Multisig{2, 3}, "wsh(…)#abc"};
  EXPECT_EQ(json_compact(account_json(a)),
            R"({"id":"0123456789ab","name":"Sparen \"Ä\"\\\n\u0001",)"
            R"("kind":{"type":"multisig","threshold":2,"total":3},"descriptor":"wsh(…)#abc"})");
}

}  // namespace
}  // namespace tarnovell::wallet
