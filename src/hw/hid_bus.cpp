#include "hw/hid_bus.h"

#include "base/utf8.h"

namespace tarnovell::hw {

bool is_ledger_interface(const HidInterface& i) {
  return i.vendor_id == kLedgerVendorId && i.usage_page == kLedgerUsagePage;
}

std::string hid_path_text(std::string_view path) {
  std::string out;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t at = i;
    if (auto c = utf8_next(path, i)) {
      out.append(path.substr(at, i - at));
    } else {
      out.append("\xEF\xBF\xBD");
      i = at + 1;
    }
  }
  return out;
}

}  // namespace tarnovell::hw
