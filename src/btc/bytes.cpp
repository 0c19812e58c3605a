#include "btc/bytes.h"

#include "base/hex.h"

namespace tarnovell::btc {

std::string to_hex(ByteSpan b) { return hex_encode(b); }

std::optional<Bytes> from_hex(std::string_view hex) { return hex_decode(hex); }

}  // namespace tarnovell::btc
