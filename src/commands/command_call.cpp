#include "commands/command_call.h"

#include "base/messages.h"

namespace tarnovell {

const Json* CommandArgs::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

AppError CommandArgs::invalid(std::string_view key, std::string_view reason) const {
  std::string t = fill_text(msg::ArgInvalid, "command", command_);
  t = fill_text(t, "key", key);
  return AppError::message(fill_text(t, "reason", reason));
}

Result<const Json*> CommandArgs::required(std::string_view key) const {
  const Json* v = find(key);
  if (!v) {
    return fail(
        AppError::message(fill_text(fill_text(msg::ArgMissing, "command", command_), "key", key)));
  }
  return v;
}

Result<std::optional<bool>> CommandArgs::optional_bool(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<bool>();
  if (!v->is_boolean()) return fail(invalid(key, "not a boolean"));
  return std::optional<bool>(v->get<bool>());
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
  auto v = required(key);
  if (!v) return fail(v.error());
  if (!(*v)->is_boolean()) return fail(invalid(key, "not a boolean"));
  return (*v)->get<bool>();
}

}  // namespace tarnovell
