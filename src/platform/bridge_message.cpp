#include "platform/bridge_message.h"

#include "base/secure.h"

namespace tarnovell::platform {

std::optional<BridgeMessage> read_bridge_message(std::span<char> text) {
  auto doc = parse_json_strict(std::string_view(text.data(), text.size()));
  secure_wipe(text.data(), text.size());
  if (!doc) return std::nullopt;
  std::optional<BridgeMessage> out;
  if (doc->is_object() && doc->contains("cmd") && (*doc)["cmd"].is_string()) {
    out.emplace();
    out->cmd = (*doc)["cmd"].get<std::string>();
    out->args = doc->contains("args") ? std::move((*doc)["args"]) : Json::object();
  }
  wipe_json_strings(*doc);
  return out;
}

}  // namespace tarnovell::platform
