// Checks that secret buffers are zero when their memory goes back to the allocator, by replacing
// the array allocation functions of this test program with ones that look at each block as it
// is freed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/secure.h"

namespace {

struct Header {
  std::size_t size;
  std::size_t pad;
};

bool watching = false;
int watched_frees = 0;
int dirty_frees = 0;

void* allocate(std::size_t n) {
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + n));
  if (!h) throw std::bad_alloc();
  h->size = n;
  return h + 1;
}

void release(void* p) {
  if (!p) return;
  Header* h = static_cast<Header*>(p) - 1;
  if (watching) {
    ++watched_frees;
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < h->size; ++i)
      if (b[i]) {
        ++dirty_frees;
        break;
      }
  }
  std::free(h);
}

}  // namespace

void* operator new[](std::size_t n) {
  return allocate(n);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}

TEST(SecureWipe, BuffersAreZeroWhenFreed) {
  watching = true;
  {
    tarnovell::SecureString s;
    // Growing reallocates several times: every old block must be wiped before it is freed.
    for (int i = 0; i < 1000; ++i) s.push_back('k');
    tarnovell::SecureBytes b(64);
    std::memset(b.data(), 0xAA, b.size());
    b.resize(10);  // shrinking wipes the tail at once
    EXPECT_EQ(b.data()[10], 0);
    tarnovell::SecureBytes moved = std::move(b);
    tarnovell::SecureString copy = s.clone();
  }
  watching = false;
  EXPECT_GT(watched_frees, 5);
  EXPECT_EQ(dirty_frees, 0);
}
