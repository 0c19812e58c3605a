// What the widget snapshot writer keeps: the jars as written into widget.json and the last
// snapshot, guarded by AppState's `widget` lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnovell {

// One jar as written into widget.json.
struct WidgetJar {
  std::string id;
  std::string name;
  double progress = 0;
  std::optional<std::uint64_t> balance;
  std::optional<std::uint64_t> goal;
};

// The content of widget.json apart from its time.
struct WidgetSnapshot {
  std::string unit;
  std::string lang;
  std::string theme;
  std::vector<WidgetJar> jars;
};

// The snapshot writer's memory.
struct WidgetState {
  std::string theme = "dark";
  bool en = false;
  bool hidden = false;
  std::optional<WidgetSnapshot> last;
  std::uint64_t written_at = 0;
  std::uint64_t ticket = 0;  // of the write that made `last`
};

}  // namespace tarnovell
