// Byte strings, fixed-size digests and their hexadecimal text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovell::btc {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;
using Hash256 = std::array<std::uint8_t, 32>;
using Hash160 = std::array<std::uint8_t, 20>;

// Lower-case hexadecimal of the bytes in their order.
std::string to_hex(ByteSpan b);
// Bytes of an even-length hexadecimal text (either case); nullopt on any other character.
std::optional<Bytes> from_hex(std::string_view hex);

inline ByteSpan as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline void append(Bytes& out, ByteSpan b) {
  out.insert(out.end(), b.begin(), b.end());
}

}  // namespace tarnovell::btc
