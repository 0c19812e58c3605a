// A wake-up for threads that wait in poll(2): once raised, its descriptor stays readable, so
// every wait that includes it ends, now and later. The owner raises it before joining them.
#pragma once

#include <atomic>

namespace tarnovell::net {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void raise();
  bool raised() const { return raised_.load(); }
  // For a pollfd with POLLIN; -1 (ignored by poll) if the system gave no descriptor.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::atomic<bool> raised_{false};
};

}  // namespace tarnovell::net
