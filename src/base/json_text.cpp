#include "base/json_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/json.h"
#include "base/utf8.h"

namespace tarnovell {
namespace {

bool plain(unsigned char c) {
  return c >= 0x20 && c != '"' && c != '\\';
}

// Whether any of the eight bytes needs more than a copy: a control character, a quote, a
// backslash or a byte of a multi-byte character.
bool any_special(std::uint64_t v) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t x) { return ((x - kOnes) & ~x & kHigh) != 0; };
  const bool below_space = ((v - kOnes * 0x20) & ~v & kHigh) != 0;
  return below_space || (v & kHigh) != 0 || has_zero(v ^ (kOnes * '"')) ||
         has_zero(v ^ (kOnes * '\\'));
}

char* write_uint(char* p, std::uint64_t v) {
  return std::to_chars(p, p + 24, v).ptr;
}

char* write_int(char* p, std::int64_t v) {
  return std::to_chars(p, p + 24, v).ptr;
}

char* write_literal(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// At most 32 bytes.
char* write_float(char* p, double v) {
  if (!std::isfinite(v)) return write_literal(p, "null");
  return nlohmann::detail::to_chars(p, p + 32, v);
}

}  // namespace

std::size_t json_plain_prefix(std::string_view s) {
  std::size_t i = 0;
  // Eight bytes at a time: nearly every string of a view (txids, outpoints, addresses) is plain.
  for (std::uint64_t v; i + 8 <= s.size(); i += 8) {
    std::memcpy(&v, s.data() + i, 8);
    if (any_special(v)) break;
  }
  while (i < s.size() && plain(static_cast<unsigned char>(s[i])) &&
         static_cast<unsigned char>(s[i]) < 0x80)
    ++i;
  return i;
}

void json_append_string(std::string& out, std::string_view s) {
  std::size_t i = json_plain_prefix(s);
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
  out.append(buf, write_uint(buf, v));
}

void json_append_int(std::string& out, std::int64_t v) {
  char buf[24];
  out.append(buf, write_int(buf, v));
}

void json_append_float(std::string& out, double v) {
  char buf[32];
  out.append(buf, write_float(buf, v));
}

void json_append_bool(std::string& out, bool v) {
  out += v ? "true" : "false";
}

void json_append_null(std::string& out) {
  out += "null";
}

void JsonRun::uint(std::uint64_t v) {
  room(kValue);
  p_ = write_uint(p_, v);
}

void JsonRun::integer(std::int64_t v) {
  room(kValue);
  p_ = write_int(p_, v);
}

void JsonRun::floating(double v) {
  room(kValue);
  p_ = write_float(p_, v);
}

void JsonRun::boolean(bool v) {
  room(kValue);
  p_ = write_literal(p_, v ? "true" : "false");
}

void JsonRun::null() {
  room(kValue);
  p_ = write_literal(p_, "null");
}

void JsonRun::string(std::string_view s) {
  if (s.size() + 2 <= kSize && json_plain_prefix(s) == s.size()) {
    room(s.size() + 2);
    *p_++ = '"';
    p_ = write_literal(p_, s);
    *p_++ = '"';
    return;
  }
  flush();
  json_append_string(out_, s);
}

void json_append_value(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return json_append_null(out);
    case Json::value_t::boolean:
      return json_append_bool(out, v.get<bool>());
    case Json::value_t::number_unsigned:
      return json_append_uint(out, v.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return json_append_int(out, v.get<std::int64_t>());
    case Json::value_t::number_float:
      return json_append_float(out, v.get<double>());
    case Json::value_t::string:
      return json_append_string(out, v.get_ref<const std::string&>());
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        json_append_value(out, e);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, e] : v.items()) {
        if (!first) out += ',';
        first = false;
        json_append_string(out, key);
        out += ':';
        json_append_value(out, e);
      }
      out += '}';
      return;
    }
    default:
      out += json_compact(v);  // binary values: the tree writer's form
  }
}

}  // namespace tarnovell
