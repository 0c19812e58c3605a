#include "hw/device_call.h"

#include <utility>
#include <vector>

namespace tarnovell::hw {

ClosingBus closing_bus(const HidBus& bus) {
  struct Opened {
    std::mutex m;
    bool closed = false;
    std::vector<std::function<void()>> closes;
  };
  auto opened = std::make_shared<Opened>();
  HidBus wrapped;
  wrapped.enumerate = bus.enumerate;
  if (bus.open) {
    wrapped.open = [opened, open = bus.open](const std::string& path) {
      auto ch = open(path);
      if (!ch || !ch->close) return ch;
      std::lock_guard lock(opened->m);
      if (opened->closed)
        ch->close();
      else
        opened->closes.push_back(ch->close);
      return ch;
    };
  }
  auto close = [opened] {
    std::vector<std::function<void()>> closes;
    {
      std::lock_guard lock(opened->m);
      opened->closed = true;
      closes.swap(opened->closes);
    }
    for (const auto& c : closes) c();
  };
  return {std::move(wrapped), std::move(close)};
}

}  // namespace tarnovell::hw
