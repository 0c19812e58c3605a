// One bridge call as the core handles it, and the reading of its named arguments.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "base/json.h"
#include "base/text_fill.h"

namespace tarnovell {

// A command's answer: a JSON value, or on failure the JSON string of a text.
struct CommandReply {
  bool ok = true;
  Json value;

  static CommandReply success(Json v = nullptr) { return {true, std::move(v)}; }
  static CommandReply failure(const AppError& e) { return {false, error_to_json(e)}; }
};

// One call from the page over the bridge: the command name, its named arguments and the reply
// channel, used exactly once, from any thread.
struct BridgeCall {
  std::string command;
  Json args;
  std::function<void(CommandReply)> reply;
};

// Named arguments of one command. Failures carry the argument-error texts, which name the
// command and the key.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const Json& args) : command_(command), args_(args) {}

  // The value under key: absent fails with the missing-key text.
  Result<const Json*> required(std::string_view key) const;
  // Absent and null both give nullopt; another type fails.
  Result<std::optional<bool>> optional_bool(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;

  // The invalid-argument text for key with the reader's reason.
  AppError invalid(std::string_view key, std::string_view reason) const;

 private:
  const Json* find(std::string_view key) const;
  std::string command_;
  const Json& args_;
};

}  // namespace tarnovell
