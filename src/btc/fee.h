// The fee of a transaction or PSBT: one rule for what each input spends, one sum. Values come
// from servers and from other signers' PSBTs, so none is taken on trust where another source
// could contradict it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "btc/psbt.h"
#include "btc/transaction.h"

namespace tarnovell::btc {

// The wallet's own record of an output, when it has one.
using KnownOutput = std::function<std::optional<TxOut>(const OutPoint&)>;

// The value an input spends: the wallet's record when it has one, else the output of the
// input's full previous transaction in the PSBT (which must be the transaction the input
// names). None when neither is there, or when the record, the previous transaction and the
// witness UTXO disagree in any pair. A witness UTXO alone is not taken: nothing binds its value
// to the coin (a signer lying about it makes a fee look smaller than it is).
std::optional<std::uint64_t> spent_value(const OutPoint& prevout, const PsbtInput* record,
                                         const KnownOutput& known);

// Inputs minus outputs, each input valued by spent_value with its PSBT record from `records`
// (one per input, or none at all for a plain transaction). None when a value is unknown, when
// a sum goes beyond the money supply, or when the outputs are worth more than the inputs.
std::optional<std::uint64_t> transaction_fee(const Transaction& tx,
                                             std::span<const PsbtInput> records,
                                             const KnownOutput& known);

// transaction_fee of the PSBT's transaction with its input records.
std::optional<std::uint64_t> psbt_fee(const Psbt& psbt, const KnownOutput& known);

}  // namespace tarnovell::btc
