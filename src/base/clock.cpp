#include "base/clock.h"

namespace tarnovell {

Clock system_clock() {
  return Clock{
      [] { return std::chrono::steady_clock::now(); },
      [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
      },
  };
}

ManualClock::ManualClock(std::int64_t unix_start)
    : s_(std::make_shared<State>(State{MonoTime{} + std::chrono::hours(1), unix_start})) {}

Clock ManualClock::clock() const {
  auto s = s_;
  return Clock{[s] { return s->mono; }, [s] { return s->unix; }};
}

void ManualClock::advance(std::chrono::nanoseconds d) {
  s_->mono += d;
  s_->unix += std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

void ManualClock::set_unix(std::int64_t t) {
  s_->unix = t;
}

}  // namespace tarnovell
