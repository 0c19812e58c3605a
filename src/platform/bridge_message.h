// The page's side of a bridge call as text: read into a command name and its arguments.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/json_fwd.h"
#include "base/secure.h"
#include "session/command_call.h"

namespace tarnovell::platform {

struct BridgeMessage {
  std::string cmd;
  Json args;  // an object; may hold a password or phrase, which the dispatcher wipes
};

// Reads {"cmd": text, "args": object?}. The text and every string of the parsed document that
// is not handed on are overwritten, so a password in the arguments leaves one copy: `args`.
// Absent for a message of any other shape.
std::optional<BridgeMessage> read_bridge_message(std::span<char> text);

// The page's answer {"ok": bool, "value": value} as NUL-terminated text in a wiping buffer; the
// value is moved in and its strings wiped once written, as a reply may carry the phrase or its
// QR image.
SecureString bridge_reply_text(bool ok, Json value);
// The same for a command's reply, whose answer may come as its JSON text (left as it is: it is
// shared and holds nothing secret).
SecureString bridge_reply_text(CommandReply reply);

}  // namespace tarnovell::platform
