// Waiting in a test for what the command worker pool does, with a bound: a pool that never gets
// there (a task that never runs, never answers or never returns) ends the test program with
// "task pool did not finish <what> within N s" instead of hanging until ctest's timeout. It
// ends the program rather than the test, since a stuck worker could never be joined. The failure
// names the caller's file and line (the default arguments).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "support/wait.h"

namespace tarnovell::testing {

// Long beside any one task of these tests, even sanitized on a loaded machine; short beside
// ctest's timeout.
inline constexpr std::chrono::seconds kTaskPoolLimit{60};

[[noreturn]] inline void task_pool_stuck(std::string_view what, std::chrono::seconds limit,
                                         const char* file, int line) {
  ADD_FAILURE_AT(file, line) << "task pool did not finish " << what << " within " << limit.count()
                             << " s";
  std::fflush(stdout);
  std::abort();
}

// Waits until `done()` holds, checked with `lock` held whenever `cv` is notified.
template <class Done>
void await_tasks(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Done done,
                 std::string_view what, std::chrono::seconds limit = kTaskPoolLimit,
                 const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (!cv.wait_for(lock, limit, done)) task_pool_stuck(what, limit, file, line);
}

// Waits until `done()` holds (an atomic the tasks set, say), polled.
template <class Done>
void await_tasks(Done done, std::string_view what, std::chrono::seconds limit = kTaskPoolLimit,
                 const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (!eventually(done, limit)) task_pool_stuck(what, limit, file, line);
}

// Resets `runtime` (an owning pointer to the pool), which finishes its queued tasks and joins its
// workers, on a thread of its own, so that a worker that never returns fails the test.
template <class Owner>
void finish_tasks(Owner& runtime, std::string_view what,
                  std::chrono::seconds limit = kTaskPoolLimit, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  std::thread ender([&] {
    runtime.reset();
    std::lock_guard g(m);
    ended = true;
    cv.notify_all();
  });
  std::unique_lock l(m);
  if (!cv.wait_for(l, limit, [&] { return ended; })) task_pool_stuck(what, limit, file, line);
  l.unlock();
  ender.join();
}

}  // namespace tarnovell::testing
