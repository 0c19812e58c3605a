// Searches every block the program frees while watching for the given texts, or for any byte that
// is not zero. Replaces the allocation functions, so it is included by exactly one file of a test
// program of its own.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace tarnovell::testing {

struct FreedMemoryWatch {
  std::vector<std::string> needles;  // set before watching starts
  bool zeroes = false;               // a block with a byte other than zero is dirty too
  std::atomic<bool> watching{false};
  std::atomic<int> frees{0};
  std::atomic<int> dirty{0};

  void check(const unsigned char* p, std::size_t n) {
    ++frees;
    if (zeroes) {
      for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != 0) {
          ++dirty;
          return;
        }
      }
    }
    for (const auto& k : needles) {
      if (n >= k.size() && memmem(p, n, k.data(), k.size()) != nullptr) {
        ++dirty;
        return;
      }
    }
  }
};

inline FreedMemoryWatch freed_memory_watch;

}  // namespace tarnovell::testing

namespace tarnovell::testing::detail {

struct BlockHeader {
  std::size_t size;
  std::size_t pad;
};

inline void* allocate(std::size_t n) {
  auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + n));
  if (!h) throw std::bad_alloc();
  h->size = n;
  return h + 1;
}

inline void release(void* p) {
  if (!p) return;
  BlockHeader* h = static_cast<BlockHeader*>(p) - 1;
  if (freed_memory_watch.watching) {
    freed_memory_watch.check(static_cast<const unsigned char*>(p), h->size);
  }
  std::free(h);
}

}  // namespace tarnovell::testing::detail

void* operator new(std::size_t n) {
  return tarnovell::testing::detail::allocate(n);
}
void* operator new[](std::size_t n) {
  return tarnovell::testing::detail::allocate(n);
}
void operator delete(void* p) noexcept {
  tarnovell::testing::detail::release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  tarnovell::testing::detail::release(p);
}
void operator delete[](void* p) noexcept {
  tarnovell::testing::detail::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  tarnovell::testing::detail::release(p);
}
