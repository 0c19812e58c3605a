#include "net/server_pins.h"

#include "base/atomic_file.h"
#include "base/file_read.h"
#include "base/json.h"
#include "net/server_errors.h"

namespace tarnovell::net {

ServerPinsGuard lock_server_pins() {
  static std::mutex m;
  static std::optional<ServerPins> slot;
  return ServerPinsGuard(m, slot);
}

void load_server_pins(const std::filesystem::path& data_dir) {
  ServerPins p{data_dir / "server-pins.json", {}};
  if (auto text = read_file(p.path, 1024 * 1024)) {
    auto doc = parse_json_strict(*text);
    if (doc && doc->is_object()) {
      std::map<std::string, std::string> pins;
      bool all_texts = true;
      for (const auto& [k, v] : doc->items()) {
        if (!v.is_string()) {
          all_texts = false;
          break;
        }
        pins[k] = v.get<std::string>();
      }
      if (all_texts) p.pins = std::move(pins);
    }
  }
  *lock_server_pins() = std::move(p);
}

std::optional<std::string> expected_pin(const std::string& key) {
  auto slot = lock_server_pins();
  if (!*slot) return std::nullopt;
  auto it = (*slot)->pins.find(key);
  if (it == (*slot)->pins.end()) return std::nullopt;
  return it->second;
}

std::string server_pins_json(const std::map<std::string, std::string>& pins) {
  if (pins.empty()) return "{}";
  Json j = Json::object();
  for (const auto& [k, v] : pins) j[k] = v;
  return json_pretty(j);
}

Result<void> save_pin(const std::string& key, const std::string& pin) {
  auto slot = lock_server_pins();
  if (!*slot) return fail_message(server_error_text("pins not loaded"));
  (*slot)->pins[key] = pin;
  return write_file_atomic((*slot)->path, server_pins_json((*slot)->pins));
}

void replace_pin(const std::string& key, const std::optional<std::string>& pin) {
  auto slot = lock_server_pins();
  if (!*slot) return;
  auto& pins = (*slot)->pins;
  auto it = pins.find(key);
  if (pin) {
    if (it != pins.end() && it->second == *pin) return;
    pins[key] = *pin;
  } else {
    if (it == pins.end()) return;
    pins.erase(it);
  }
  (void)write_file_atomic((*slot)->path, server_pins_json(pins));
}

}  // namespace tarnovell::net
