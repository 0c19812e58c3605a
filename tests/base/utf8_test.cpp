#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnovell {
namespace {

TEST(ShortenUtf8, CutsLongTextOnACharacterBoundary) {
  const std::string ae = "\xC3\xA4";            // ä, two bytes
  const std::string coin = "\xF0\x9F\xAA\x99";  // 🪙, four bytes
  struct Case {
    std::string in;
    std::size_t max;
    std::string out;
  } cases[] = {
      {"", 4, ""},
      {"abcd", 4, "abcd"},
      {"abcde", 4, "abcd…"},
      {std::string(5000, 'x'), 64, std::string(64, 'x') + "…"},
      {ae + ae + ae, 2, ae + ae + "…"},
      {"a" + coin + coin, 2, "a" + coin + "…"},
      {"ab" + coin, 3, "ab" + coin},
      // A stray continuation byte stays with the character before it.
      {"a\x80"
       "bc",
       1, "a\x80…"},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten_utf8(c.in, c.max), c.out) << c.in.substr(0, 20);
}

}  // namespace
}  // namespace tarnovell
