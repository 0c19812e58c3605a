// Untrusted descriptor text: parsing never crashes, the canonical text (with checksum) reads
// back as the same descriptor, and splitting, deriving and the sanity check never crash.
#include <cstdlib>
#include <string>

#include "btc/descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell::btc;
  if (size > 8192) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto d = parse_descriptor(text);
  if (!d) return 0;
  auto again = parse_descriptor(to_string(*d));
  if (!again || !(*again == *d)) std::abort();
  (void)check_descriptor_sanity(*d);
  auto singles = split_multipath(*d);
  if (!singles) return 0;
  for (const Descriptor& s : *singles) {
    (void)derive_scripts(s, 0);
    (void)derive_keys(s, 1);
  }
  return 0;
}
