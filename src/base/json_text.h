// JSON written straight to its text, byte for byte as json_compact writes the same values: for
// replies too large to be built as a tree first.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json_fwd.h"

namespace tarnovell {

// A string value, quoted and escaped; invalid UTF-8 replaced as json_compact replaces it.
void json_append_string(std::string& out, std::string_view s);
void json_append_uint(std::string& out, std::uint64_t v);
void json_append_int(std::string& out, std::int64_t v);
// A float value: its shortest form that reads back the same, null when not finite.
void json_append_float(std::string& out, double v);
void json_append_bool(std::string& out, bool v);
void json_append_null(std::string& out);

// Any value, members in their order: the same text as json_compact.
void json_append_value(std::string& out, const Json& v);

// An object member's key with its colon, after a comma unless it is the first member. The key is
// one of the writer's own names (plain ASCII), written as it stands.
inline void json_append_key(std::string& out, std::string_view key, bool first = false) {
  // One append for the lot: a view writes eight keys a row, and four appends each cost more
  // than the rest of the row.
  char buf[64];
  if (key.size() + 4 > sizeof buf) {
    if (!first) out += ',';
    out += '"';
    out += key;
    out += "\":";
    return;
  }
  char* p = buf;
  if (!first) *p++ = ',';
  *p++ = '"';
  std::memcpy(p, key.data(), key.size());
  p += key.size();
  *p++ = '"';
  *p++ = ':';
  out.append(buf, static_cast<std::size_t>(p - buf));
}

// How many leading bytes of `s` a JSON string can hold as they stand (printable ASCII other than
// the quote and the backslash).
std::size_t json_plain_prefix(std::string_view s);

// Keys and values gathered in a fixed buffer and appended to `out` in one go: a row of a large
// view is a single append instead of two dozen. Writes exactly what the json_append_* functions
// write; whatever does not fit goes to `out` first. Flushed when dropped.
class JsonRun {
 public:
  explicit JsonRun(std::string& out) : out_(out) {}
  ~JsonRun() { flush(); }
  JsonRun(const JsonRun&) = delete;
  JsonRun& operator=(const JsonRun&) = delete;

  void raw(char c) {
    room(1);
    *p_++ = c;
  }
  // As json_append_key.
  void key(std::string_view key, bool first = false) {
    if (key.size() + 4 > kSize) {
      flush();
      return json_append_key(out_, key, first);
    }
    room(key.size() + 4);
    if (!first) *p_++ = ',';
    *p_++ = '"';
    std::memcpy(p_, key.data(), key.size());
    p_ += key.size();
    *p_++ = '"';
    *p_++ = ':';
  }
  void uint(std::uint64_t v);
  void integer(std::int64_t v);
  void floating(double v);
  void boolean(bool v);
  void null();
  void string(std::string_view s);
  // The value, or null when absent.
  template <class T>
  void optional(const std::optional<T>& v) {
    if (!v) return null();
    if constexpr (std::is_same_v<T, std::string>)
      string(*v);
    else if constexpr (std::is_same_v<T, double>)
      floating(*v);
    else if constexpr (std::is_signed_v<T>)
      integer(*v);
    else
      uint(*v);
  }
  void flush() {
    out_.append(buf_, static_cast<std::size_t>(p_ - buf_));
    p_ = buf_;
  }

 private:
  static constexpr std::size_t kSize = 512;
  // The longest number, "false" or "null" fits in 32 bytes.
  static constexpr std::size_t kValue = 32;
  void room(std::size_t n) {
    if (static_cast<std::size_t>(buf_ + kSize - p_) < n) flush();
  }
  std::string& out_;
  char* p_ = buf_;
  char buf_[kSize];
};

// The value, or null when absent.
template <class T>
void json_append_optional(std::string& out, const std::optional<T>& v) {
  if (!v) return json_append_null(out);
  if constexpr (std::is_same_v<T, std::string>)
    json_append_string(out, *v);
  else if constexpr (std::is_same_v<T, double>)
    json_append_float(out, *v);
  else if constexpr (std::is_signed_v<T>)
    json_append_int(out, *v);
  else
    json_append_uint(out, *v);
}

}  // namespace tarnovell
