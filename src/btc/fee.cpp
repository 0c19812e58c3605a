#include "btc/fee.h"

namespace tarnovell::btc {

namespace {

// Within the money supply, so fee × 1000 and similar products cannot wrap either.
bool add_money(std::uint64_t& sum, std::uint64_t value) {
  if (value > kMaxMoney - sum) return false;
  sum += value;
  return true;
}

}  // namespace

std::optional<std::uint64_t> spent_value(const OutPoint& prevout, const PsbtInput* record,
                                         const KnownOutput& known) {
  std::optional<TxOut> mine = known ? known(prevout) : std::nullopt;
  std::optional<TxOut> previous;
  if (record && record->non_witness_utxo) {
    const Transaction& prev = *record->non_witness_utxo;
    if (txid(prev) != prevout.txid || prevout.vout >= prev.outputs.size()) return std::nullopt;
    previous = prev.outputs[prevout.vout];
  }
  if (mine && previous && !(*mine == *previous)) return std::nullopt;
  if (record && record->witness_utxo) {
    if (mine && !(*mine == *record->witness_utxo)) return std::nullopt;
    if (previous && !(*previous == *record->witness_utxo)) return std::nullopt;
  }
  if (mine) return mine->value;
  if (previous) return previous->value;
  return std::nullopt;
}

std::optional<std::uint64_t> transaction_fee(const Transaction& tx,
                                             std::span<const PsbtInput> records,
                                             const KnownOutput& known) {
  if (!records.empty() && records.size() != tx.inputs.size()) return std::nullopt;
  std::uint64_t in = 0, out = 0;
  for (std::size_t i = 0; i < tx.inputs.size(); ++i) {
    auto value = spent_value(tx.inputs[i].prevout, records.empty() ? nullptr : &records[i], known);
    if (!value || !add_money(in, *value)) return std::nullopt;
  }
  for (const TxOut& o : tx.outputs)
    if (!add_money(out, o.value)) return std::nullopt;
  if (out > in) return std::nullopt;
  return in - out;
}

std::optional<std::uint64_t> psbt_fee(const Psbt& psbt, const KnownOutput& known) {
  if (psbt.inputs.size() != psbt.tx.inputs.size()) return std::nullopt;
  return transaction_fee(psbt.tx, psbt.inputs, known);
}

}  // namespace tarnovell::btc
