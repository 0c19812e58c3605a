// Threads an owner starts and waits for. Each runs its work to the end on its own; the owner's
// destructor joins every one still running, so that no thread outlives what started it. A thread
// that has ended is joined at the next start, so a long-lived owner keeps only the running ones.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace tarnovell {

class OwnedThreads {
 public:
  OwnedThreads() = default;
  OwnedThreads(const OwnedThreads&) = delete;
  OwnedThreads& operator=(const OwnedThreads&) = delete;
  // Waits for every thread still running.
  ~OwnedThreads();

  // Runs `work` on a thread of its own; false when no thread can be started (the work is then
  // not run). `work` must end on its own: the destructor waits for it.
  bool start(std::function<void()> work);

  // Threads started and not yet joined, ended or not.
  std::size_t count();

 private:
  struct Entry {
    std::thread thread;
    bool ended = false;
  };
  void join_ended();  // with m_ held

  std::mutex m_;
  std::list<Entry> threads_;
};

}  // namespace tarnovell
