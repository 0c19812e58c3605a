#include "base/hex.h"

#include <array>

namespace tarnovell {
namespace {

// Digit value per character, 0xff for a non-digit: wallets decode many thousands of ids on load.
constexpr std::array<std::uint8_t, 256> kNibbles = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(0xff);
  for (int c = '0'; c <= '9'; ++c)
    t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c)
    t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c)
    t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
  return t;
}();

bool decode_span(std::string_view text, std::uint8_t* out) {
  std::uint8_t bad = 0;
  for (std::size_t i = 0; i < text.size() / 2; ++i) {
    auto hi = kNibbles[static_cast<unsigned char>(text[2 * i])];
    auto lo = kNibbles[static_cast<unsigned char>(text[2 * i + 1])];
    bad |= static_cast<std::uint8_t>(hi | lo);
    out[i] = static_cast<std::uint8_t>(hi << 4 | (lo & 15));
  }
  return (bad & 0xf0) == 0;
}

template <class Out>
bool decode_into(std::string_view text, Out& out) {
  if (text.size() % 2) return false;
  out.resize(text.size() / 2);
  return decode_span(text, out.data());
}

template <class Out>
Out encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  Out out;
  out.resize(bytes.size() * 2);
  auto* p = out.data();
  for (std::uint8_t b : bytes) {
    *p++ = kDigits[b >> 4];
    *p++ = kDigits[b & 15];
  }
  return out;
}

}  // namespace

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  return encode<std::string>(bytes);
}

SecureString hex_encode_secure(std::span<const std::uint8_t> bytes) {
  return encode<SecureString>(bytes);
}

std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (!decode_into(text, out)) return std::nullopt;
  return out;
}

bool hex_decode_to(std::string_view text, std::span<std::uint8_t> out) {
  if (text.size() != 2 * out.size()) return false;
  return decode_span(text, out.data());
}

std::optional<SecureBytes> hex_decode_secure(std::string_view text) {
  SecureBytes out;
  if (!decode_into(text, out)) return std::nullopt;
  return out;
}

}  // namespace tarnovell
