// Every device operation runs on a detached thread of its own while the caller waits for its one
// message, at most the deadline (300 s in use) on the monotonic clock. A device that never
// answers keeps only its own thread busy; its late outcome is dropped. Nothing is shared with the
// caller but the result slot, so the operation owns copies of all it needs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/app_error.h"
#include "base/messages.h"

namespace tarnovell::hw {

inline constexpr std::chrono::seconds kDeviceCallDeadline{300};

// The operation's outcome unchanged; "Keine Antwort vom Gerät – abgebrochen" past the deadline;
// "USB nicht verfügbar" when no thread can be started; "Gerät meldet einen Fehler – …" when the
// worker ends without an outcome.
template <class T>
Result<T> run_device_call(std::function<Result<T>()> op,
                          std::chrono::nanoseconds deadline = kDeviceCallDeadline) {
  struct Slot {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Result<T>> outcome;
    bool closed = false;
  };
  auto slot = std::make_shared<Slot>();
  const auto until = std::chrono::steady_clock::now() + deadline;
  try {
    std::thread([slot, op = std::move(op)]() mutable {
      std::optional<Result<T>> outcome;
      try {
        outcome.emplace(op());
      } catch (...) {
        // An operation that throws ends without a message.
      }
      std::lock_guard lock(slot->m);
      slot->outcome = std::move(outcome);
      slot->closed = true;
      slot->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return fail_message(msg::UsbUnavailable);
  }
  std::unique_lock lock(slot->m);
  if (!slot->cv.wait_until(lock, until, [&] { return slot->closed; })) {
    return fail_message(msg::DeviceNoAnswer);
  }
  if (!slot->outcome) return fail_message(msg::DeviceError);
  return std::move(*slot->outcome);
}

}  // namespace tarnovell::hw
