#include "wallet/psbt_signers.h"

#include <algorithm>
#include <limits>
#include <set>
#include <variant>

namespace tarnovell::wallet {

std::uint64_t count_input_signers(const btc::PsbtInput& input) {
  if (input.final_script_witness) return std::numeric_limits<std::uint64_t>::max();
  std::set<std::variant<std::uint32_t, btc::Bytes>> signers;
  for (const auto& [key, sig] : input.partial_sigs) {
    auto origin = input.bip32_derivation.find(key);
    if (origin != input.bip32_derivation.end())
      signers.insert(origin->second.fingerprint);
    else
      signers.insert(key);
  }
  return signers.size();
}

std::uint64_t psbt_signature_count(const btc::Psbt& psbt) {
  if (psbt.inputs.empty()) return 0;
  auto least = std::numeric_limits<std::uint64_t>::max();
  for (const auto& in : psbt.inputs) least = std::min(least, count_input_signers(in));
  return least;
}

}  // namespace tarnovell::wallet
