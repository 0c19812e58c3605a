#include "platform/bridge_message.h"

#include <memory>

#include "base/secure.h"

namespace tarnovell::platform {
namespace {

// The serializer's output, appended to a wiping buffer that leaves no copy behind as it grows.
class SecureReplyOutput : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit SecureReplyOutput(SecureString& out) : out_(out) {}
  void write_character(char c) override { out_.push_back(c); }
  void write_characters(const char* s, std::size_t n) override { out_.append(s, n); }

 private:
  SecureString& out_;
};

}  // namespace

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

SecureString bridge_reply_text(bool ok, Json value) {
  Json envelope = Json::object();
  envelope["ok"] = ok;
  envelope["value"] = std::move(value);
  SecureString text;
  nlohmann::detail::serializer<Json> writer(std::make_shared<SecureReplyOutput>(text), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(envelope, false, false, 0);
  text.push_back('\0');
  wipe_json_strings(envelope);
  return text;
}

SecureString bridge_reply_text(CommandReply reply) {
  if (!reply.text) return bridge_reply_text(reply.ok, std::move(reply.value));
  SecureString text;
  text.reserve(reply.text->size() + 32);
  text.append(reply.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":");
  text.append(reply.text->data(), reply.text->size());
  text.append("}");
  text.push_back('\0');
  return text;
}

}  // namespace tarnovell::platform
