// Opening the vault leaves neither the phrase (as UTF-8 or UTF-32) nor the password in memory it
// gives back: every block freed while the vault is opened is searched for them. Its own program,
// since it replaces the allocation functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/file_read.h"
#include "support/temp_dir.h"
#include "test_phrase.h"
#include "wallet/vault_file.h"

namespace {

struct Header {
  std::size_t size;
  std::size_t pad;
};

const std::string kPassword = "mein-geheimes-passwort";
bool watching = false;
int watched_frees = 0;
int dirty_frees = 0;

bool holds(const unsigned char* p, std::size_t n, const void* needle, std::size_t k) {
  return n >= k && memmem(p, n, needle, k) != nullptr;
}

void check_block(const unsigned char* p, std::size_t n) {
  static const char32_t kWide[] = U"abandon";
  static const std::string kWords = "abandon abandon";
  ++watched_frees;
  if (holds(p, n, kWords.data(), kWords.size()) ||
      holds(p, n, kWide, sizeof kWide - sizeof(char32_t)) ||
      holds(p, n, kPassword.data(), kPassword.size()))
    ++dirty_frees;
}

void* allocate(std::size_t n) {
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + n));
  if (!h) throw std::bad_alloc();
  h->size = n;
  return h + 1;
}

void release(void* p) {
  if (!p) return;
  Header* h = static_cast<Header*>(p) - 1;
  if (watching) check_block(static_cast<const unsigned char*>(p), h->size);
  std::free(h);
}

}  // namespace

void* operator new(std::size_t n) {
  return allocate(n);
}
void* operator new[](std::size_t n) {
  return allocate(n);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}

TEST(VaultWipe, OpeningLeavesNoPhraseOrPasswordInFreedMemory) {
  using namespace tarnovell;
  tarnovell::testing::TempDir dir;
  const auto path = dir.path() / wallet::kVaultFile;
  ASSERT_TRUE(wallet::write_vault_file(path,
                                       tarnovell::testing::secret(tarnovell::testing::kAbandon),
                                       kPassword, btc::Network::Regtest));
  const std::string bytes = *read_file(path);

  watching = true;
  {
    auto opened = wallet::decrypt_vault_file(bytes, kPassword);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->secret.words.view(), tarnovell::testing::kAbandon);
  }
  watching = false;
  EXPECT_GT(watched_frees, 3);
  EXPECT_EQ(dirty_frees, 0);
}
