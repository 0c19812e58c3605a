// Untrusted phrase and passphrase text: normalisation and parsing never crash; an accepted
// phrase's canonical sentence parses to the same words.
#include <cstdlib>
#include <string_view>

#include "btc/bip39.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell::btc;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto m = parse_mnemonic(text)) {
    auto again = parse_mnemonic(m->sentence().view());
    if (!again || again->sentence().view() != m->sentence().view()) std::abort();
    if (mnemonic_from_entropy(m->entropy().span()).value().sentence().view() !=
        m->sentence().view())
      std::abort();
  }
  (void)nfkd(text);
  return 0;
}
