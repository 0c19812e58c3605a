// A secret read by the strict JSON reader has one copy, the value's own string: once the document
// is wiped and dropped, no block the program freed holds it, also when the document is refused
// part-way. Its own program, since it replaces the allocation functions.
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "base/secure.h"
#include "support/freed_memory_watch.h"

namespace {

using tarnovell::parse_json_strict;

const std::string kSecret = "streng-geheimes-kennwort";

// Members and items enough to make every growing container reallocate while the secret is in it.
std::string crowd() {
  std::string s;
  for (int i = 0; i < 40; ++i) s += R"("k)" + std::to_string(i) + R"(":")" + kSecret + R"(",)";
  return s;
}

}  // namespace

TEST(JsonWipe, ReadSecretsLeaveNoCopyInFreedMemory) {
  const std::string accepted[] = {
      R"({"password":")" + kSecret + R"("})",
      R"({)" + crowd() + R"("last":[")" + kSecret + R"(",")" + kSecret + R"("]})",
      R"([[")" + kSecret + R"("],{"a":{"b":")" + kSecret + R"("}}])",
      // Escapes before and inside it: the decoded text is still measured first.
      R"({"p":"\u00e4\n)" + kSecret.substr(0, 6) + R"(\u002d)" + kSecret.substr(7) + R"("})",
      R"(")" + kSecret + R"(")",
      R"("kurz")",
  };
  const std::string refused[] = {
      R"({)" + crowd() + R"("x":[")" + kSecret + R"(",tru]})",           // a fault after it
      R"({"a":")" + kSecret + R"(","b":[")" + kSecret + R"("],"a":1})",  // a repeated key
      R"([")" + kSecret + R"("] x)",                                     // trailing bytes
      R"({"a":[")" + kSecret + R"(")",                                   // cut short
      std::string(100, '[') + R"(")" + kSecret + R"(",)" + std::string(100, '['),
  };
  auto& watch = tarnovell::testing::freed_memory_watch;
  watch.needles = {kSecret, "kurz"};
  watch.watching = true;
  for (const auto& t : accepted) {
    std::string text = t;
    auto doc = parse_json_strict(text);
    tarnovell::secure_wipe(text.data(), text.capacity());
    ASSERT_TRUE(doc) << doc.error().what;
    tarnovell::wipe_json_strings(*doc);
  }
  for (const auto& t : refused) {
    std::string text = t;
    auto doc = parse_json_strict(text);
    tarnovell::secure_wipe(text.data(), text.capacity());
    EXPECT_FALSE(doc);
  }
  watch.watching = false;
  EXPECT_GT(watch.frees, 100);
  EXPECT_EQ(watch.dirty, 0);
}
