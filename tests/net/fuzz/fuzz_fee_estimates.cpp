// Esplora fee estimates: whatever document reads, the three suggestions are usable rates:
// 1 <= slow <= normal <= fast <= 1000, each a whole number of tenths.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "base/json.h"
#include "commands/chain/fee_suggestions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell;
  if (size > 65536) return 0;
  auto doc = parse_json_strict(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  net::ApiFallbackSlot fallback{LockRank::api_fallback};
  auto estimates = commands::read_esplora_fee_estimates(fallback, *doc);
  if (!estimates) return 0;
  const auto r = commands::reduce_fee_estimates(*estimates);
  if (!(1.0 <= r.slow && r.slow <= r.normal && r.normal <= r.fast && r.fast <= 1000.0))
    std::abort();
  for (double v : {r.fast, r.normal, r.slow})
    if (std::fabs(v * 10 - std::round(v * 10)) > 1e-9) std::abort();
  return 0;
}
