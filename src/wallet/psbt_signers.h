// How far a PSBT's signing has come: the distinct signers of each input.
#pragma once

#include <cstdint>

#include "btc/psbt.h"

namespace tarnovell::wallet {

// The distinct signers of the input's partial signatures, each known by the master fingerprint
// of its key's derivation record, or by the public key without one (so two keys of one device
// count once). A finalized input needs no more: the largest count.
std::uint64_t count_input_signers(const btc::PsbtInput& input);

// The smallest signer count over the inputs; 0 without inputs.
std::uint64_t psbt_signature_count(const btc::Psbt& psbt);

}  // namespace tarnovell::wallet
