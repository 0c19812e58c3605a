// Untrusted settings.json: reading never crashes, and what it reads writes back to a file that
// reads as the same settings.
#include <cstdlib>
#include <string>

#include "base/json.h"
#include "session/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell;
  if (size > 16384) return 0;
  auto doc = parse_json_strict(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  const Settings s = settings_from_json(*doc);
  auto again = parse_json_strict(json_pretty(settings_to_json(s)));
  if (!again || settings_from_json(*again) != s) std::abort();
  return 0;
}
