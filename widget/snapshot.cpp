#include "snapshot.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/json.h"

namespace tarnovell::widget {
namespace {

// The application's folder shared with the widget (team prefix and bundle identifier).
constexpr std::string_view kContainer = "K3PZ8Q1R6W.io.tarnovell.wallet";
// Far above any real snapshot; a larger file is not read into memory.
constexpr std::uintmax_t kMaxFileBytes = 4u << 20;

std::optional<double> number(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

// Sats written as a whole number, also in a float's form (1500.0, 1e3); none for a negative,
// fractional, too large or non-finite value.
std::optional<std::uint64_t> whole_sats(const Json& v) {
  if (auto n = json_uint<std::uint64_t>(v)) return *n;
  if (!v.is_number_float()) return std::nullopt;
  const double d = v.get<double>();
  // 2^64 is exactly representable; every double below it converts without overflow.
  if (!std::isfinite(d) || d < 0 || d >= 18446744073709551616.0 || std::floor(d) != d) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(d);
}

// Absent or null is none; a whole non-negative number within 64 bits is the value; anything
// else fails the whole snapshot.
bool optional_sats(const JsonObject& o, std::string_view key, std::optional<std::uint64_t>& out) {
  const Json* v = o.find(key);
  if (!v || v->is_null()) return true;
  auto n = whole_sats(*v);
  if (!n) return false;
  out = *n;
  return true;
}

std::optional<Jar> decode_jar(const Json& v) {
  auto o = JsonObject::of(v);
  if (!o) return std::nullopt;
  auto id = o->string("id");
  auto name = o->string("name");
  const Json* progress = o->find("progress");
  if (!id || !name || !progress) return std::nullopt;
  auto p = number(*progress);
  if (!p) return std::nullopt;
  Jar jar{*id, *name, *p, std::nullopt, std::nullopt};
  if (!optional_sats(*o, "balance", jar.balance) || !optional_sats(*o, "goal", jar.goal)) {
    return std::nullopt;
  }
  return jar;
}

}  // namespace

std::optional<Snapshot> decode_snapshot(std::string_view bytes) {
  auto doc = parse_json_strict(bytes);
  if (!doc) return std::nullopt;
  auto o = JsonObject::of(*doc);
  if (!o) return std::nullopt;
  const Json* at = o->find("at");
  if (!at) return std::nullopt;
  auto at_seconds = number(*at);
  auto lang = o->optional_string("lang");
  auto unit = o->string("unit");
  auto theme = o->string("theme");
  auto jars = o->array("jars");
  if (!at_seconds || !lang || !unit || !theme || !jars) return std::nullopt;

  Snapshot s{*at_seconds, *lang, *unit, *theme, {}};
  for (const Json& j : **jars) {
    auto jar = decode_jar(j);
    if (!jar) return std::nullopt;
    s.jars.push_back(std::move(*jar));
  }
  return s;
}

std::optional<std::filesystem::path> snapshot_file() {
  std::filesystem::path home;
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* user = std::getenv("HOME");
  if (data && std::filesystem::path(data).is_absolute()) {
    home = data;
  } else if (user && std::filesystem::path(user).is_absolute()) {
    home = std::filesystem::path(user) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return home / kContainer / "widget.json";
}

std::optional<Snapshot> load_snapshot_from(const std::filesystem::path& file) {
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxFileBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return decode_snapshot(bytes);
}

std::optional<Snapshot> load_snapshot() {
  auto file = snapshot_file();
  if (!file) return std::nullopt;
  return load_snapshot_from(*file);
}

}  // namespace tarnovell::widget
