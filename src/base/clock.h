// The two clocks of the core. Every age rule (session timeout, pending send, caches) reads the
// monotonic clock, which does not advance while the machine sleeps; Unix times come from the wall
// clock. Both are injectable so tests can move time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace tarnovell {

using MonoTime = std::chrono::steady_clock::time_point;

struct Clock {
  std::function<MonoTime()> monotonic;
  std::function<std::int64_t()> unix_seconds;

  MonoTime now() const { return monotonic(); }
  std::int64_t unix_now() const { return unix_seconds(); }
};

// steady_clock and the system wall clock.
Clock system_clock();

// A clock for tests that moves only when told to.
class ManualClock {
 public:
  explicit ManualClock(std::int64_t unix_start = 1'700'000'000);
  Clock clock() const;
  void advance(std::chrono::nanoseconds d);
  void set_unix(std::int64_t t);

 private:
  struct State {
    MonoTime mono;
    std::int64_t unix;
  };
  std::shared_ptr<State> s_;
};

}  // namespace tarnovell
