// Finishing a PSBT: building the final script signature and witness of each input from the
// wallet's descriptor, extracting the network transaction, and the reverse (a fresh PSBT from
// a final transaction). Partial signatures are checked before they are used.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "btc/descriptor.h"
#include "btc/error.h"
#include "btc/psbt.h"

namespace tarnovell::btc {

// What relative and absolute timelocks are judged against.
struct TimelockState {
  std::optional<std::uint32_t> tip_height;           // the wallet's chain tip
  std::optional<std::uint32_t> confirmation_height;  // of the spent coin; none while unconfirmed
};

// Finalises input i with the single-path descriptor and index that derive its script. Returns
// false, changing nothing, when what is present does not satisfy it yet (missing signatures, a
// timelock not reached by the input's sequence or the chain). Fails when a partial signature of
// the input does not verify, or the descriptor does not derive the spent script.
Result<bool> finalize_input(Psbt& psbt, std::size_t input, const Descriptor& descriptor,
                            std::uint32_t index, const TimelockState& timelocks);

// The network transaction of a PSBT whose inputs are all final. Fails when an input is not
// final or its spent value is unknown, when the outputs are worth more than the inputs, or when
// floor(fee × 1000 / weight) exceeds max_fee_rate (satoshis per 1000 weight units).
Result<Transaction> extract_transaction(const Psbt& psbt, std::uint64_t max_fee_rate);

// A fresh PSBT of a transaction with every input's script signature and witness cleared.
Psbt strip_input_signatures(const Transaction& tx);

// Distinct signers of input i: the master fingerprints of the keys with partial signatures
// (the key itself where no origin is recorded). A final input counts as the largest number.
// Every partial signature is verified first: a forged one fails the count instead of adding
// to it.
inline constexpr std::uint64_t kFinalInputSigners = std::numeric_limits<std::uint64_t>::max();
Result<std::uint64_t> count_input_signers(const Psbt& psbt, std::size_t input);

}  // namespace tarnovell::btc
