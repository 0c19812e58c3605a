// Hexadecimal text: written in lower case, read in either case.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secure.h"

namespace tarnovell {

std::string hex_encode(std::span<const std::uint8_t> bytes);
// The same into a wiping buffer, for secrets carried as hex.
SecureString hex_encode_secure(std::span<const std::uint8_t> bytes);
// nullopt for an odd length or a character that is not a hex digit.
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);
// The same into a buffer of exactly half the text's length, without allocating; false (with
// `out` unspecified) for another length or a non-digit.
bool hex_decode_to(std::string_view text, std::span<std::uint8_t> out);
// The same into a wiping buffer, for secrets carried as hex.
std::optional<SecureBytes> hex_decode_secure(std::string_view text);

}  // namespace tarnovell
