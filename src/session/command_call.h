// One bridge call as the core handles it, its answer and the reading of its named arguments. A
// header that only declares commands includes session/command_fwd.h instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "base/app_error_json.h"
#include "base/json.h"
#include "base/secure.h"
#include "base/text_fill.h"

namespace tarnovell {

// A command's answer: a JSON value, or on failure the JSON string of a text. A large answer (the
// wallet view) comes as its JSON text instead, written straight without a tree.
struct CommandReply {
  bool ok = true;
  Json value;
  // When set, the answer in place of `value`: shared with where it is kept (the wallet view's
  // text), so it is never secret and never wiped.
  std::shared_ptr<const std::string> text;

  static CommandReply success(Json v = nullptr) { return {true, std::move(v), nullptr}; }
  static CommandReply success_text(std::shared_ptr<const std::string> json) {
    return {true, nullptr, std::move(json)};
  }
  static CommandReply failure(const AppError& e) { return {false, error_to_json(e), nullptr}; }
  // A failure with one of the message table's texts.
  static CommandReply failure_message(std::string_view text) {
    return failure(AppError::message(text));
  }
  // The answer as compact JSON text.
  std::string json_text() const { return text ? *text : json_compact(value); }
};

// The answer of a command that only succeeds or fails: null, or the failure's text.
inline CommandReply reply(const Result<void>& r) {
  return r ? CommandReply::success() : CommandReply::failure(r.error());
}

// One call from the page over the bridge: the command name, its named arguments and the reply
// channel, used exactly once, from any thread.
struct BridgeCall {
  std::string command;
  Json args;
  std::function<void(CommandReply)> reply;
};

// Named arguments of one command, read by key (camelCase) in the command's order; the first
// failure decides the reply. Failures carry the argument-error texts, which name the command and
// the key. A call whose arguments are not a JSON object (raw bytes) fails at its first argument.
// A body reads a run of arguments and checks them once:
//   auto label = a.text("label");
//   auto goal = a.unsigned64("goal");
//   if (auto failed = a.failure()) return *failed;
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const Json& args) : command_(command), args_(args) {}

  // The value under key: absent fails with the missing-key text.
  Result<const Json*> required(std::string_view key) const;

  Result<std::string> text(std::string_view key) const;
  // A password or phrase, or a text that may hold one (a pasted key or descriptor), copied
  // straight into a wiping buffer.
  Result<SecureString> secret(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  // A number without fraction that fits 64 bits (or 32, or 16).
  Result<std::uint64_t> unsigned64(std::string_view key) const;
  Result<std::uint32_t> unsigned32(std::string_view key) const;
  Result<std::uint16_t> unsigned16(std::string_view key) const;
  // Any JSON number, as a 64-bit float.
  Result<double> number(std::string_view key) const;
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  // Texts that may hold a secret (a key pasted where a public one belongs), each copied straight
  // into a wiping buffer.
  Result<std::vector<SecureString>> secret_list(std::string_view key) const;

  // Absent and null both give nullopt; another type fails.
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<std::optional<SecureString>> optional_secret(std::string_view key) const;
  Result<std::optional<bool>> optional_bool(std::string_view key) const;
  Result<std::optional<std::uint64_t>> optional_unsigned64(std::string_view key) const;
  Result<std::optional<std::vector<std::string>>> optional_text_list(std::string_view key) const;

  // Structured: the record's own reader gets the value; its failure is the invalid text with
  // the reader's reason.
  template <class T, class Reader>
  Result<T> structured(std::string_view key, Reader&& read) const {
    auto v = required(key);
    if (!v) return fail(v.error());
    JsonResult<T> r = read(**v);
    if (!r) return fail(refused(key, r.error().what));
    return std::move(*r);
  }

  // The invalid-argument text for key with the reader's reason.
  AppError invalid(std::string_view key, std::string_view reason) const;

  // The failure reply of the first read that failed, or nullopt while every read succeeded.
  std::optional<CommandReply> failure() const;

 private:
  // nullptr when absent; fails when the call carried bytes instead of named values.
  Result<const Json*> lookup(std::string_view key) const;
  // A read's refusal, kept when it is the first.
  AppError refused(AppError e) const;
  AppError refused(std::string_view key, std::string_view reason) const {
    return refused(invalid(key, reason));
  }
  std::string command_;
  const Json& args_;
  // Only bookkeeping of the reads, which stay const to their callers.
  mutable std::optional<AppError> first_failure_;
};

}  // namespace tarnovell
