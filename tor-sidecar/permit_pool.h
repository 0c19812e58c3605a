// The shared cap on open proxy connections of both listeners together.
#pragma once

#include <atomic>

namespace tarnovell::tor {

class PermitPool {
 public:
  explicit PermitPool(int permits) : free_(permits) {}

  // Takes a permit without waiting; false when none is free.
  bool try_take() {
    int n = free_.load();
    while (n > 0) {
      if (free_.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
  }
  void give_back() { free_.fetch_add(1); }

 private:
  std::atomic<int> free_;
};

}  // namespace tarnovell::tor
