#include "base/secure.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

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

namespace {
// VmLck of this process in kB.
long locked_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
}  // namespace

// Where the limit allows, the pages of a secret are kept out of swap.
// GCC names AddressSanitizer by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define TARNOVELL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNOVELL_TEST_ASAN 1
#endif
#endif

TEST(SecureBuffer, PagesAreLockedWhereTheLimitAllows) {
#if defined(TARNOVELL_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer makes mlock a no-op";
#endif
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_MEMLOCK, &limit), 0);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 64 * 1024)
    GTEST_SKIP() << "locked-memory limit too small";
  tarnovell::SecureBytes key(32);
  EXPECT_GT(locked_kb(), 0);
}
