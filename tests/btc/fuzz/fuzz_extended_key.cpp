// Untrusted extended-key, path and key-origin text: parsing never crashes; accepted keys re-encode to the
// same text, and accepted paths survive a format/parse round trip.
#include <cstdlib>
#include <string_view>

#include "btc/bip32.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell::btc;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto k = parse_xpub(text)) {
    if (encode_xpub(*k) != text) std::abort();
    if (k->depth < 255) (void)derive_child(*k, 0);
  }
  if (auto k = parse_xprv(text)) {
    if (encode_xprv(*k).view() != text) std::abort();
    (void)neuter(*k);
  }
  (void)extended_key_version(text);
  if (auto p = parse_path(text)) {
    auto again = parse_path(format_path(*p, HardenedMarker::H, false));
    if (!again || *again != *p) std::abort();
  }
  if (auto o = parse_key_origin(text)) {
    auto again = parse_key_origin(format_key_origin(*o));
    if (!again || *again != *o) std::abort();
  }
  return 0;
}
