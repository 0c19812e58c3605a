#include "base/json_text.h"

#include <charconv>
#include <cmath>

#include "base/json.h"
#include "base/utf8.h"

namespace tarnovell {
namespace {

bool plain(unsigned char c) {
  return c >= 0x20 && c != '"' && c != '\\';
}

}  // namespace

void json_append_string(std::string& out, std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && plain(static_cast<unsigned char>(s[i])) &&
         static_cast<unsigned char>(s[i]) < 0x80)
    ++i;
  if (i == s.size()) {
    out += '"';
    out += s;
    out += '"';
    return;
  }
  // The rare text that is not UTF-8 goes the tree writer's way, so its replacement is the same.
  if (!utf8_valid(s)) {
    out += json_compact(Json(std::string(s)));
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  out.append(s.data(), i);
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (plain(c)) {
      out += static_cast<char>(c);
      continue;
    }
    out += '\\';
    switch (c) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '\b':
        out += 'b';
        break;
      case '\f':
        out += 'f';
        break;
      case '\n':
        out += 'n';
        break;
      case '\r':
        out += 'r';
        break;
      case '\t':
        out += 't';
        break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out += '"';
}

void json_append_uint(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void json_append_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void json_append_float(std::string& out, double v) {
  if (!std::isfinite(v)) return json_append_null(out);
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

void json_append_bool(std::string& out, bool v) {
  out += v ? "true" : "false";
}

void json_append_null(std::string& out) {
  out += "null";
}

}  // namespace tarnovell
