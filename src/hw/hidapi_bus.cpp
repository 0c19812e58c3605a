#include "hw/hidapi_bus.h"

#include <hidapi/hidapi.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace tarnovell::hw {
namespace {

// How long one wait for a report lasts before a closed channel is noticed.
constexpr int kReadSliceMs = 100;

// hid_init is not safe to call from two threads at once; once per process is enough.
bool hid_ready() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = hid_init() == 0; });
  return ok;
}

std::optional<std::vector<HidInterface>> enumerate_ledgers() {
  if (!hid_ready()) return std::nullopt;
  hid_device_info* list = hid_enumerate(kLedgerVendorId, 0);
  std::vector<HidInterface> out;
  for (hid_device_info* d = list; d; d = d->next) {
    out.push_back({d->path ? d->path : "", d->vendor_id, d->usage_page});
  }
  hid_free_enumeration(list);
  return out;
}

std::optional<ReportChannel> open_path(const std::string& path) {
  if (!hid_ready()) return std::nullopt;
  std::shared_ptr<hid_device> dev(hid_open_path(path.c_str()), [](hid_device* d) {
    if (d) hid_close(d);
  });
  if (!dev || hid_set_nonblocking(dev.get(), 0) != 0) return std::nullopt;
  // hid_close must not run while a read is inside hidapi: a read waits in short slices and
  // looks at the flag between them, and the device closes with the last copy of the channel.
  auto closed = std::make_shared<std::atomic<bool>>(false);
  ReportChannel ch;
  ch.write = [dev, closed](const HidReport& r) {
    if (closed->load()) return false;
    // hidapi takes the report id first; Ledger's reports have none.
    std::uint8_t buf[kHidReportSize + 1] = {0};
    std::copy(r.begin(), r.end(), buf + 1);
    return hid_write(dev.get(), buf, sizeof buf) == static_cast<int>(sizeof buf);
  };
  ch.read = [dev, closed]() -> std::optional<HidReport> {
    HidReport r{};
    while (!closed->load()) {
      int n = hid_read_timeout(dev.get(), r.data(), r.size(), kReadSliceMs);
      if (n == 0) continue;
      if (n != static_cast<int>(r.size())) return std::nullopt;
      return r;
    }
    return std::nullopt;
  };
  ch.close = [closed] { closed->store(true); };
  return ch;
}

}  // namespace

HidBus hidapi_bus() {
  return {enumerate_ledgers, open_path};
}

}  // namespace tarnovell::hw
