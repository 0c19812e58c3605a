// The strict reader behind parse_json_strict. Our own rather than the library's parser, whose
// lexer keeps copies of every token and frees them as they grow: a password in a bridge call or
// a key in a file would be left behind in freed memory. Here every string is measured first and
// decoded once into a buffer of exactly its size, which becomes the value's own string, so
// wipe_json_strings reaches the only copy.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/utf8.h"

namespace tarnovell {
namespace {

constexpr int kMaxDepth = 128;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one document. Errors name a position or a rule, never the bytes read.
class Reader {
 public:
  explicit Reader(std::string_view text) : t_(text) {}

  JsonResult<Json> document() {
    Json v;
    skip_space();
    if (!value(v, 0)) return unexpected(error());
    skip_space();
    if (i_ != t_.size()) {
      wipe_json_strings(v);
      fail_here();
      return unexpected(error());
    }
    return v;
  }

 private:
  std::string_view t_;
  std::size_t i_ = 0;
  const char* rule_ = nullptr;  // set for a broken rule, else the position is the reason
  std::size_t at_ = 0;

  JsonError error() const {
    if (rule_) return JsonError{rule_};
    return JsonError{"not JSON at byte " + std::to_string(at_)};
  }
  bool fail_here() {
    at_ = i_;
    return false;
  }
  bool fail_rule(const char* rule) {
    rule_ = rule;
    return false;
  }

  bool more() const { return i_ < t_.size(); }
  char peek() const { return t_[i_]; }

  void skip_space() {
    while (more() && is_space(peek())) ++i_;
  }

  bool literal(std::string_view word) {
    if (t_.substr(i_, word.size()) != word) return fail_here();
    i_ += word.size();
    return true;
  }

  // depth: the containers around this value.
  bool value(Json& out, int depth) {
    if (!more()) return fail_here();
    switch (peek()) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = Json(std::move(s));
        return true;
      }
      case 't':
        out = true;
        return literal("true");
      case 'f':
        out = false;
        return literal("false");
      case 'n':
        out = nullptr;
        return literal("null");
      default:
        return number(out);
    }
  }

  bool object(Json& out, int depth) {
    if (depth > kMaxDepth) return fail_rule("nested too deeply");
    ++i_;  // '{'
    // Gathered first: the object's own storage is sized once, as growing it would copy values.
    std::vector<std::pair<std::string, Json>> members;
    auto drop = [&members] {
      for (auto& m : members) wipe_json_strings(m.second);
      return false;
    };
    skip_space();
    if (more() && peek() == '}') {
      ++i_;
    } else {
      for (;;) {
        skip_space();
        if (!more() || peek() != '"') {
          fail_here();
          return drop();
        }
        std::string key;
        if (!string(key)) return drop();
        skip_space();
        if (!more() || peek() != ':') {
          fail_here();
          return drop();
        }
        ++i_;
        skip_space();
        Json v;
        if (!value(v, depth)) return drop();
        members.emplace_back(std::move(key), std::move(v));
        skip_space();
        if (more() && peek() == ',') {
          ++i_;
          continue;
        }
        if (more() && peek() == '}') {
          ++i_;
          break;
        }
        fail_here();
        return drop();
      }
    }
    // The key itself stays out of the error: errors may be logged, input may be secret.
    std::vector<const std::string*> keys;
    keys.reserve(members.size());
    for (const auto& m : members) keys.push_back(&m.first);
    std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
    auto same = [](auto* a, auto* b) { return *a == *b; };
    if (std::adjacent_find(keys.begin(), keys.end(), same) != keys.end()) {
      drop();
      return fail_rule("repeated key");
    }
    out = Json::object();
    auto& fields = out.get_ref<Json::object_t&>();
    fields.reserve(members.size());
    for (auto& m : members) fields.emplace_back(std::move(m.first), std::move(m.second));
    return true;
  }

  bool array(Json& out, int depth) {
    if (depth > kMaxDepth) return fail_rule("nested too deeply");
    ++i_;  // '['
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();  // Json moves without copying its strings
    auto drop = [&out] {
      wipe_json_strings(out);
      return false;
    };
    skip_space();
    if (more() && peek() == ']') {
      ++i_;
      return true;
    }
    for (;;) {
      skip_space();
      Json v;
      if (!value(v, depth)) return drop();
      items.push_back(std::move(v));
      skip_space();
      if (more() && peek() == ',') {
        ++i_;
        continue;
      }
      if (more() && peek() == ']') {
        ++i_;
        return true;
      }
      fail_here();
      return drop();
    }
  }

  // The code unit of the four hex digits at t_[p], or -1.
  long unit_at(std::size_t p) const {
    if (p + 4 > t_.size()) return -1;
    long u = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int h = hex_value(t_[p + k]);
      if (h < 0) return -1;
      u = u * 16 + h;
    }
    return u;
  }

  // One escape at t_[p] (just past the backslash): the scalar value and the bytes it spans,
  // or false with p at the fault.
  bool escape(std::size_t& p, char32_t& c) const {
    if (p >= t_.size()) return false;
    switch (t_[p]) {
      case '"':
        c = '"';
        break;
      case '\\':
        c = '\\';
        break;
      case '/':
        c = '/';
        break;
      case 'b':
        c = '\b';
        break;
      case 'f':
        c = '\f';
        break;
      case 'n':
        c = '\n';
        break;
      case 'r':
        c = '\r';
        break;
      case 't':
        c = '\t';
        break;
      case 'u': {
        long u = unit_at(p + 1);
        if (u < 0 || (u >= 0xDC00 && u <= 0xDFFF)) return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
          // A high surrogate must be followed by an escaped low one.
          if (p + 6 >= t_.size() || t_[p + 5] != '\\' || t_[p + 6] != 'u') return false;
          long low = unit_at(p + 7);
          if (low < 0xDC00 || low > 0xDFFF) return false;
          c = static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
          p += 11;
          return true;
        }
        c = static_cast<char32_t>(u);
        p += 5;
        return true;
      }
      default:
        return false;
    }
    ++p;
    return true;
  }

  static std::size_t utf8_size(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }

  // A string token at t_[i_] ('"'): checked and measured in a first pass, then decoded into out
  // at exactly its size, so the buffer never grows and leaves no copy behind.
  bool string(std::string& out) {
    const std::size_t begin = i_ + 1;
    std::size_t p = begin;
    std::size_t size = 0;
    bool escaped = false;
    for (;;) {
      if (p >= t_.size()) {
        i_ = p;
        return fail_here();
      }
      auto b = static_cast<unsigned char>(t_[p]);
      // Plain ASCII, most of what servers send (hex above all), needs no decoding step.
      if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\') {
        ++p;
        ++size;
        continue;
      }
      if (b == '"') break;
      if (b < 0x20) {
        i_ = p;
        return fail_here();
      }
      if (b == '\\') {
        escaped = true;
        ++p;
        char32_t c;
        if (!escape(p, c)) {
          i_ = p;
          return fail_here();
        }
        size += utf8_size(c);
      } else {
        std::size_t q = p;
        if (!utf8_next(t_, q)) {
          i_ = p;
          return fail_here();
        }
        size += q - p;
        p = q;
      }
    }
    const std::size_t end = p;
    out.reserve(size);
    if (!escaped) {
      out.append(t_.data() + begin, end - begin);
    } else {
      for (p = begin; p < end;) {
        if (t_[p] == '\\') {
          ++p;
          char32_t c = 0;
          escape(p, c);
          utf8_append(out, c);
          continue;
        }
        const std::size_t run = t_.substr(p, end - p).find('\\');
        const std::size_t stop = run == std::string_view::npos ? end : p + run;
        out.append(t_.data() + p, stop - p);
        p = stop;
      }
    }
    i_ = end + 1;
    return true;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? : an unsigned or signed integer when it has
  // neither fraction nor exponent and fits 64 bits, else a double; too large for one fails.
  bool number(Json& out) {
    const std::size_t begin = i_;
    std::size_t p = i_;
    const bool negative = p < t_.size() && t_[p] == '-';
    if (negative) ++p;
    auto digits = [&] {
      std::size_t from = p;
      while (p < t_.size() && is_digit(t_[p])) ++p;
      return p - from;
    };
    if (p >= t_.size() || !is_digit(t_[p])) {
      i_ = p;
      return fail_here();
    }
    if (t_[p] == '0') {
      ++p;
    } else {
      digits();
    }
    bool integer = true;
    if (p < t_.size() && t_[p] == '.') {
      ++p;
      integer = false;
      if (digits() == 0) {
        i_ = p;
        return fail_here();
      }
    }
    if (p < t_.size() && (t_[p] == 'e' || t_[p] == 'E')) {
      ++p;
      integer = false;
      if (p < t_.size() && (t_[p] == '+' || t_[p] == '-')) ++p;
      if (digits() == 0) {
        i_ = p;
        return fail_here();
      }
    }
    const char* first = t_.data() + begin;
    const char* last = t_.data() + p;
    if (integer) {
      if (negative) {
        std::int64_t n = 0;
        if (std::from_chars(first, last, n).ec == std::errc{}) {
          out = n;
          i_ = p;
          return true;
        }
      } else {
        std::uint64_t n = 0;
        if (std::from_chars(first, last, n).ec == std::errc{}) {
          out = n;
          i_ = p;
          return true;
        }
      }
    }
    double d = 0;
    auto r = std::from_chars(first, last, d);
    if (r.ec == std::errc::result_out_of_range && below_doubles(t_.substr(begin, p - begin))) {
      d = negative ? -0.0 : 0.0;  // below the smallest double: zero, as strtod gives
    } else if (r.ec != std::errc{} || r.ptr != last) {
      i_ = begin;
      return fail_here();
    }
    out = d;
    i_ = p;
    return true;
  }

  // Whether a number that does not fit a double is too small for one rather than too large: the
  // power of ten of its first significant digit, plus its exponent, is negative.
  static bool below_doubles(std::string_view n) {
    long long place = 0;  // of the first significant digit, relative to the decimal point
    std::size_t p = n.starts_with('-') ? 1 : 0;
    long long whole = 0;
    bool significant = false;
    for (; p < n.size() && is_digit(n[p]); ++p) {
      if (n[p] != '0') significant = true;
      if (significant) ++whole;
    }
    if (whole > 0) {
      place = whole - 1;
    } else if (p < n.size() && n[p] == '.') {
      for (++p; p < n.size() && n[p] == '0'; ++p) --place;
      --place;
    }
    p = n.find_first_of("eE", p);
    long long exponent = 0;
    bool minus = false;
    if (p != std::string_view::npos) {
      ++p;
      if (n[p] == '+' || n[p] == '-') minus = n[p++] == '-';
      for (; p < n.size(); ++p) exponent = std::min(exponent * 10 + (n[p] - '0'), 1'000'000'000LL);
    }
    return place + (minus ? -exponent : exponent) < 0;
  }
};

}  // namespace

JsonResult<Json> parse_json_strict(std::string_view text) {
  // The whole text must be the one value: a byte-order mark before it is refused by name.
  if (text.starts_with("\xEF\xBB\xBF")) return unexpected(JsonError{"byte-order mark"});
  return Reader(text).document();
}

}  // namespace tarnovell
