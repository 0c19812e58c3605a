// Every device operation runs on a detached thread of its own while the caller waits for its one
// message, at most the deadline (300 s in use) on the monotonic clock. Past the deadline the
// caller closes the channels the operation opened, so that a read blocked on a device that never
// answers returns and the thread ends; its late outcome is dropped. Nothing is shared with the
// caller but the result slot and the channels, so the operation owns copies of all it needs.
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
#include "hw/hid_bus.h"

namespace tarnovell::hw {

inline constexpr std::chrono::seconds kDeviceCallDeadline{300};

// The operation's outcome unchanged; "Keine Antwort vom Gerät – abgebrochen" past the deadline;
// "USB nicht verfügbar" when no thread can be started; "Gerät meldet einen Fehler – …" when the
// worker ends without an outcome.
// A bus for one device call: `close` closes every channel opened through it, and one opened
// after that as it opens.
struct ClosingBus {
  HidBus bus;
  std::function<void()> close;
};
ClosingBus closing_bus(const HidBus& bus);

// `give_up` runs when the deadline has passed, before the answer.
template <class T>
Result<T> run_device_call(std::function<Result<T>()> op,
                          std::chrono::nanoseconds deadline = kDeviceCallDeadline,
                          const std::function<void()>& give_up = nullptr) {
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
    lock.unlock();
    if (give_up) give_up();
    return fail_message(msg::DeviceNoAnswer);
  }
  if (!slot->outcome) return fail_message(msg::DeviceError);
  return std::move(*slot->outcome);
}

// The operation opens its device through the bus it is given; past the deadline its channels
// are closed.
template <class T>
Result<T> run_device_call(const HidBus& bus, std::function<Result<T>(const HidBus&)> op,
                          std::chrono::nanoseconds deadline = kDeviceCallDeadline) {
  auto closing = closing_bus(bus);
  return run_device_call<T>([op = std::move(op), b = std::move(closing.bus)]() { return op(b); },
                            deadline, closing.close);
}

}  // namespace tarnovell::hw
