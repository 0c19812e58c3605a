#include "base/secure.h"

#include <gtest/gtest.h>

using tarnovell::SecureBytes;
using tarnovell::SecureString;

TEST(SecureBuffer, GrowsKeepsContentAndMovesOwnership) {
  SecureString s;
  for (int i = 0; i < 100; ++i) s.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EQ(s.size(), 100u);
  EXPECT_EQ(s.view().substr(0, 3), "abc");
  SecureString copy = s.clone();
  EXPECT_TRUE(copy == s);
  SecureString moved = std::move(s);
  EXPECT_TRUE(s.empty());  // NOLINT: moved-from is empty by contract
  EXPECT_EQ(s.data(), nullptr);
  EXPECT_TRUE(moved == copy);
  moved.resize(2);
  EXPECT_EQ(moved.view(), "ab");
  moved.resize(4);
  EXPECT_EQ(moved.view(), std::string_view("ab\0\0", 4));
  static_assert(!std::is_copy_constructible_v<SecureBytes>);
  static_assert(!std::is_copy_assignable_v<SecureBytes>);
}

TEST(SecureBuffer, WipeClearsEveryByte) {
  unsigned char buf[32];
  std::memset(buf, 0xAB, sizeof buf);
  tarnovell::secure_wipe(buf, sizeof buf);
  for (unsigned char c : buf) EXPECT_EQ(c, 0);
}
