#include "base/json.h"

#include <cmath>

#include "base/secure.h"

namespace tarnovell {
namespace {

std::string dump(const Json& j, int indent) {
  // Invalid UTF-8 cannot come from our own strings; replace rather than throw if it ever does.
  return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

JsonError keyed(std::string_view key, const char* what) {
  return JsonError{std::string(key) + ": " + what};
}

}  // namespace

std::string json_compact(const Json& j) {
  return dump(j, -1);
}
std::string json_pretty(const Json& j) {
  return dump(j, 2);
}

Json shortest_number(double v) {
  constexpr double kExact = 9007199254740992.0;  // 2^53: every whole double up to it is exact
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) <= kExact && !std::signbit(v))
    return static_cast<std::uint64_t>(v);
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) <= kExact && v != 0)
    return static_cast<std::int64_t>(v);
  return v;
}

JsonResult<std::int64_t> json_int64(const Json& v) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return unexpected(JsonError{"number out of range"});
    return static_cast<std::int64_t>(n);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return unexpected(JsonError{"not an integer"});
}

JsonResult<std::string> json_string(const Json& v) {
  if (!v.is_string()) return unexpected(JsonError{"not a string"});
  return v.get<std::string>();
}

JsonResult<bool> json_bool(const Json& v) {
  if (!v.is_boolean()) return unexpected(JsonError{"not a boolean"});
  return v.get<bool>();
}

JsonResult<JsonObject> JsonObject::of(const Json& v) {
  if (!v.is_object()) return unexpected(JsonError{"not an object"});
  return JsonObject(v);
}

const Json* JsonObject::find(std::string_view key) const {
  auto it = v_->find(key);
  return it == v_->end() ? nullptr : &*it;
}

JsonResult<const Json*> JsonObject::require(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return unexpected(keyed(key, "missing"));
  return v;
}

JsonResult<std::string> JsonObject::string(std::string_view key) const {
  auto v = require(key);
  if (!v) return unexpected(v.error());
  if (!(*v)->is_string()) return unexpected(keyed(key, "not a string"));
  return (*v)->get<std::string>();
}

JsonResult<bool> JsonObject::boolean(std::string_view key) const {
  auto v = require(key);
  if (!v) return unexpected(v.error());
  if (!(*v)->is_boolean()) return unexpected(keyed(key, "not a boolean"));
  return (*v)->get<bool>();
}

JsonResult<std::int64_t> JsonObject::int64(std::string_view key) const {
  auto v = require(key);
  if (!v) return unexpected(v.error());
  auto r = json_int64(**v);
  if (!r) return unexpected(JsonError{std::string(key) + ": " + r.error().what});
  return r;
}

JsonResult<JsonObject> JsonObject::object(std::string_view key) const {
  auto v = require(key);
  if (!v) return unexpected(v.error());
  if (!(*v)->is_object()) return unexpected(keyed(key, "not an object"));
  return JsonObject(**v);
}

JsonResult<const Json*> JsonObject::array(std::string_view key) const {
  auto v = require(key);
  if (!v) return unexpected(v.error());
  if (!(*v)->is_array()) return unexpected(keyed(key, "not an array"));
  return *v;
}

JsonResult<std::optional<std::string>> JsonObject::optional_string(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return unexpected(keyed(key, "not a string"));
  return std::optional<std::string>(v->get<std::string>());
}

void wipe_json_strings(Json& j) {
  if (j.is_string()) {
    auto& s = j.get_ref<std::string&>();
    secure_wipe(s.data(), s.capacity());
    s.clear();
  } else if (j.is_structured()) {
    for (auto& e : j) wipe_json_strings(e);
  }
}

}  // namespace tarnovell
