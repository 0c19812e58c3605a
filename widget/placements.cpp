/*
 * Reads and writes the list of placed widgets as JSON and works out where that file belongs.
 * Reading is lenient per entry: a document that does not parse or has no list gives an empty
 * result, while a bad entry drops only itself. placements_json writes the same keys
 * parse_placements reads, so a change to one needs the other. Neither touches the disk;
 * placements_file only builds a path.
 */
#include "placements.h"

#include <cstdlib>
#include <limits>

#include "base/json.h"

namespace tarnovell::widget {
namespace {

// Far more than a desktop holds; a damaged or hostile file opens no flood of windows.
constexpr std::size_t kMaxPlacements = 32;

// The range is checked before the cast, so the value is sure to fit an int: 100000 passes, 100001
// counts as no coordinate.
std::optional<int> coordinate(const JsonObject& o, std::string_view key) {
  const Json* v = o.find(key);
  if (!v) return std::nullopt;
  auto n = json_int64(*v);
  if (!n || *n < -100000 || *n > 100000) return std::nullopt;
  return static_cast<int>(*n);
}

}  // namespace

std::vector<Placement> parse_placements(std::string_view text) {
  std::vector<Placement> out;
  auto doc = parse_json_strict(text);
  if (!doc) return out;
  auto top = JsonObject::of(*doc);
  if (!top) return out;
  auto list = top->array("widgets");
  if (!list) return out;
  for (const Json& item : **list) {
    // Counts accepted entries, so skipped ones do not use up the limit.
    if (out.size() == kMaxPlacements) break;
    auto o = JsonObject::of(item);
    if (!o) continue;
    auto kind_text = o->string("kind");
    auto size_text = o->string("size");
    if (!kind_text || !size_text) continue;
    auto kind = kind_named(*kind_text);
    auto size = size_named(*size_text);
    if (!kind || !size || !offers_size(*kind, *size)) continue;
    Placement p{*kind, *size, std::nullopt, coordinate(*o, "x"), coordinate(*o, "y")};
    // A position is both coordinates or none.
    if (!p.x || !p.y) p.x = p.y = std::nullopt;
    // When optional_string gives nothing, the widget is still kept, with no jar chosen.
    auto jar = o->optional_string("jar");
    if (jar) p.jar = *jar;
    out.push_back(std::move(p));
  }
  return out;
}

std::string placements_json(const std::vector<Placement>& widgets) {
  Json list = Json::array();
  for (const Placement& p : widgets) {
    Json o = Json::object();
    o["kind"] = kind_name(p.kind);
    o["size"] = size_name(p.size);
    // Both branches must be Json for the conditional to compile. A missing jar is written as null,
    // whereas a missing position leaves out both keys.
    o["jar"] = p.jar ? Json(*p.jar) : Json(nullptr);
    if (p.x && p.y) {
      o["x"] = *p.x;
      o["y"] = *p.y;
    }
    list.push_back(std::move(o));
  }
  Json doc = Json::object();
  doc["widgets"] = std::move(list);
  return json_pretty(doc) + "\n";
}

std::optional<std::filesystem::path> placements_file() {
  std::filesystem::path home;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* user = std::getenv("HOME");
  // A relative XDG_CONFIG_HOME is passed over and HOME gets its turn.
  if (config && std::filesystem::path(config).is_absolute()) {
    home = config;
  } else if (user && std::filesystem::path(user).is_absolute()) {
    home = std::filesystem::path(user) / ".config";
  } else {
    return std::nullopt;
  }
  return home / "io.tarnovell.wallet.widget" / "widgets.json";
}

}  // namespace tarnovell::widget
