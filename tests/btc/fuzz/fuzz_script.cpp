// Untrusted scripts: parsing and classification never crash; an output that classifies as
// addressable has an address on every network.
#include <cstdlib>

#include "btc/address.h"
#include "btc/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell::btc;
  ByteSpan s(data, size);
  (void)parse_script(s);
  OutputInfo info = classify_output(s);
  bool addressable = info.type != OutputType::NullData && info.type != OutputType::NonStandard;
  for (Network n : kAllNetworks) {
    auto a = address_from_script(s, n);
    if (a.has_value() != addressable) std::abort();
    if (a) {
      auto back = parse_address_for(*a, n);
      if (!back || back->script_pubkey.bytes != Bytes(s.begin(), s.end())) std::abort();
    }
  }
  (void)electrum_script_hash(s);
  return 0;
}
