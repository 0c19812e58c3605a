// Untrusted address text (and the Base58, Bech32 and Base64 decoders beneath): parsing never
// crashes, and an accepted address is the canonical text of its script on its networks.
#include <cstdlib>
#include <string>
#include <string_view>

#include "btc/address.h"
#include "btc/base58.h"
#include "btc/base64.h"
#include "btc/bech32.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell::btc;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto a = parse_address(text)) {
    if (a->networks.empty()) std::abort();
    for (Network n : a->networks) {
      auto back = address_from_script(a->script_pubkey.bytes, n);
      if (!back) std::abort();
      std::string lower(text);
      for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      bool base58 = a->type == AddressType::P2PKH || a->type == AddressType::P2SH;
      if (*back != (base58 ? std::string(text) : lower)) std::abort();
    }
  }
  if (auto b = base58_decode(text)) {
    if (base58_encode(*b) != text) std::abort();
  }
  if (auto d = bech32_decode(text)) (void)bech32_encode(d->hrp, d->values, d->encoding);
  if (auto b = base64_decode(text)) {
    if (base64_encode(*b) != text) std::abort();
  }
  return 0;
}
