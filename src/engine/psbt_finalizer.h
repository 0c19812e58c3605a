// Finalizing the wallet's own PSBT inputs from their partial signatures, and extracting the
// network transaction. Timelocks count as met only when the input's nSequence carries them and
// the coin is deep enough below the next block at the wallet's tip.
#pragma once

#include <cstddef>

#include "btc/psbt.h"
#include "engine/wallet.h"

namespace tarnovell::engine {

// Turns every input the wallet can satisfy (wpkh, sh(wpkh), wsh(multi), wsh(sortedmulti),
// wsh(miniscript)) into its final witness and script_sig, clearing the records a finalized
// input no longer needs. Inputs that lack signatures, whose timelock is not reached, or that
// are not the wallet's stay as they were. Answers how many inputs are final afterwards.
std::size_t finalize_psbt(const Wallet& wallet, btc::Psbt& psbt);

// The signed transaction; InvalidRequest while some input is not final.
Result<btc::Transaction> extract_transaction(const btc::Psbt& psbt);

}  // namespace tarnovell::engine
