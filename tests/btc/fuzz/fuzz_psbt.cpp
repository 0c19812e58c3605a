// Untrusted PSBT bytes: parsing never crashes, what parses serialises to bytes that parse back
// to the same PSBT (and serialise identically), and the pure operations never crash on it.
#include <cstdlib>

#include "btc/psbt.h"
#include "btc/psbt_combine.h"
#include "btc/psbt_finalize.h"
#include "btc/psbt_input_script.h"
#include "btc/psbt_update.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell::btc;
  auto p = parse_psbt(ByteSpan(data, size));
  if (!p) return 0;
  const Bytes out = serialize_psbt(*p);
  auto again = parse_psbt(out);
  if (!again || !(*again == *p) || serialize_psbt(*again) != out) std::abort();
  (void)check_sighash_types(*p);
  (void)verify_partial_signatures(*p);
  const SegwitV0Hashes hashes = segwit_v0_hashes(p->tx);
  for (std::size_t i = 0; i < p->inputs.size(); ++i) (void)count_input_signers(*p, i, hashes);
  (void)psbt_signature_count(*p);
  auto both = combine_psbts(*p, *p);
  if (!both || !(*both == *p)) std::abort();
  (void)extract_transaction(*p, {}, 500000);
  return 0;
}
