// Standard Base64 (RFC 4648, "+" and "/", "=" padding), strict in both directions.
#pragma once

#include <string>
#include <string_view>

#include "btc/bytes.h"
#include "btc/error.h"

namespace tarnovell::btc {

std::string base64_encode(ByteSpan data);
// Refuses characters outside the alphabet, missing or misplaced padding, and non-zero bits
// in the last character's unused part.
Result<Bytes> base64_decode(std::string_view text);

}  // namespace tarnovell::btc
