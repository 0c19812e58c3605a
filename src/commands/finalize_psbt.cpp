#include "commands/finalize_psbt.h"

#include <optional>

#include "base/messages.h"
#include "engine/psbt_finalizer.h"
#include "wallet/psbt_signers.h"
#include "wallet/signature_needs.h"

namespace tarnovell::commands {

namespace {

// The value an input spends: the wallet's own record first, else what the PSBT says.
std::optional<std::uint64_t> input_value(const engine::Wallet& wallet, const btc::Psbt& psbt,
                                         std::size_t i) {
  const auto& prevout = psbt.tx.inputs[i].prevout;
  if (auto known = wallet.tx_graph().get_txout(prevout)) return known->value;
  const auto& in = psbt.inputs[i];
  if (in.witness_utxo) return in.witness_utxo->value;
  if (in.non_witness_utxo && prevout.vout < in.non_witness_utxo->outputs.size())
    return in.non_witness_utxo->outputs[prevout.vout].value;
  return std::nullopt;
}

// Values past the money supply cannot be real; bounding the sums keeps fee × 1000 in range.
bool add_money(std::uint64_t& sum, std::uint64_t value) {
  if (value > btc::kMaxMoney || sum + value > btc::kMaxMoney) return false;
  sum += value;
  return true;
}

bool fee_plausible(const engine::Wallet& wallet, const btc::Psbt& psbt,
                   const btc::Transaction& tx) {
  std::uint64_t in = 0, out = 0;
  for (std::size_t i = 0; i < psbt.tx.inputs.size(); ++i) {
    auto v = input_value(wallet, psbt, i);
    if (!v || !add_money(in, *v)) return false;
  }
  for (const auto& o : tx.outputs)
    if (!add_money(out, o.value)) return false;
  if (out > in) return false;
  auto weight = btc::weight(tx);
  if (weight == 0) return false;
  return (in - out) * 1000 / weight <= kMaxFinalFeeRate;
}

bool same_transaction(const btc::Transaction& signed_tx, const btc::Transaction& expected) {
  if (signed_tx.version != expected.version || signed_tx.lock_time != expected.lock_time ||
      signed_tx.outputs != expected.outputs || signed_tx.inputs.size() != expected.inputs.size())
    return false;
  for (std::size_t i = 0; i < expected.inputs.size(); ++i)
    if (signed_tx.inputs[i].prevout != expected.inputs[i].prevout ||
        signed_tx.inputs[i].sequence != expected.inputs[i].sequence)
      return false;
  return true;
}

}  // namespace

Result<FinalizeResult> finalize_psbt(const wallet::AccountWallet& account_wallet, btc::Psbt psbt,
                                     const btc::Transaction& expected) {
  if (wallet::psbt_signature_count(psbt) <
      wallet::required_signatures(account_wallet, psbt.tx.inputs))
    return FinalizeResult{std::move(psbt)};

  auto copy = psbt;
  if (engine::finalize_psbt(account_wallet.wallet, copy) < copy.inputs.size())
    return FinalizeResult{std::move(psbt)};
  auto tx = engine::extract_transaction(copy);
  if (!tx) return fail_message(msg::FinalizeFailed);
  if (!fee_plausible(account_wallet.wallet, copy, *tx)) return fail_message(msg::FeeImplausible);
  if (!same_transaction(*tx, expected)) return fail_message(msg::TxChangedWhileSigning);
  return FinalizeResult{std::move(*tx)};
}

}  // namespace tarnovell::commands
