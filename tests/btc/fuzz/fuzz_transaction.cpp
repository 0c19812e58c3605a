// Untrusted transaction bytes: parsing never crashes, and whatever parses re-serialises to the
// same bytes (the parser accepts one encoding per transaction).
#include <cstdlib>

#include "btc/transaction.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell::btc;
  ByteSpan in(data, size);
  for (bool witness : {true, false}) {
    auto tx = parse_transaction(in, ParseOptions{.allow_witness = witness});
    if (!tx) continue;
    Bytes out = serialize(*tx);
    if (out != Bytes(in.begin(), in.end())) std::abort();
    (void)txid(*tx);
    (void)wtxid(*tx);
    if (weight(*tx) < 4 * serialize_without_witness(*tx).size()) std::abort();
  }
  return 0;
}
