// The widget's readers of its two files, widget.json and the placements: reading never crashes,
// a decoded snapshot lays out nothing unbounded, and placements that read write back the same.
#include <cstdlib>
#include <string>

#include "placements.h"
#include "snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell::widget;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto s = decode_snapshot(text)) {
    for (const Jar& j : s->jars) {
      if (j.id.size() > size || j.name.size() > size) std::abort();
    }
  }
  const auto placed = parse_placements(text);
  if (placed.size() > 32) std::abort();
  if (parse_placements(placements_json(placed)) != placed) std::abort();
  return 0;
}
