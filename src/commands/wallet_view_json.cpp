#include "commands/wallet_view_json.h"

#include "base/optional_json.h"
#include "btc/bip32.h"
#include "wallet/account_json.h"

namespace tarnovell::commands {

Json balance_view_json(const BalanceView& balance) {
  Json j = Json::object();
  j["spendable"] = balance.spendable;
  j["confirmed"] = balance.confirmed;
  j["incoming"] = balance.incoming;
  j["frozen"] = balance.frozen;
  j["total"] = balance.total;
  return j;
}

Json tx_row_json(const TxRow& row) {
  Json j = Json::object();
  j["txid"] = row.txid;
  j["delta"] = row.delta;
  j["fee"] = or_null(row.fee);
  j["fee_rate"] = or_null(row.fee_rate);
  j["height"] = or_null(row.height);
  j["time"] = or_null(row.time);
  j["confirmations"] = row.confirmations;
  j["can_bump"] = row.can_bump;
  j["label"] = or_null(row.label);
  return j;
}

Json coin_row_json(const wallet::CoinRow& row) {
  Json j = Json::object();
  j["outpoint"] = row.outpoint;
  j["value"] = row.value;
  j["address"] = row.address;
  j["confirmations"] = row.confirmations;
  j["change"] = row.change;
  j["frozen"] = row.frozen;
  j["label"] = or_null(row.label);
  j["heir_from"] = or_null(row.heir_from);
  return j;
}

Json timelock_view_json(const TimelockView& timelock) {
  Json j = Json::object();
  j["blocks"] = timelock.blocks;
  j["role"] = wallet::role_to_json(timelock.role);
  j["opens_at"] = or_null(timelock.opens_at);
  j["blocks_left"] = or_null(timelock.blocks_left);
  j["heir_spendable"] = timelock.heir_spendable;
  return j;
}

Json vault_path_view_json(const VaultPathView& path) {
  Json j = Json::object();
  j["threshold"] = path.threshold;
  j["keys"] = path.keys;
  j["blocks"] = path.blocks;
  j["mine"] = path.mine;
  j["opens_at"] = or_null(path.opens_at);
  j["blocks_left"] = or_null(path.blocks_left);
  j["spendable"] = path.spendable;
  return j;
}

Json vault_view_json(const VaultView& vault) {
  Json paths = Json::array();
  for (const auto& p : vault.paths) paths.push_back(vault_path_view_json(p));
  Json j = Json::object();
  j["keys"] = vault.keys;
  j["paths"] = std::move(paths);
  return j;
}

Json wallet_view_json(const WalletView& view) {
  Json txs = Json::array();
  for (const auto& row : view.txs) txs.push_back(tx_row_json(row));
  Json utxos = Json::array();
  for (const auto& row : view.utxos) utxos.push_back(coin_row_json(row));

  Json j = Json::object();
  j["network"] = btc::network_name(view.network);
  j["fingerprint"] = btc::format_fingerprint(view.fingerprint);
  j["tip_height"] = view.tip_height;
  j["account"] = wallet::account_to_json(view.account);
  j["balance"] = balance_view_json(view.balance);
  j["txs"] = std::move(txs);
  j["utxos"] = std::move(utxos);
  j["timelock"] = view.timelock ? timelock_view_json(*view.timelock) : Json(nullptr);
  j["vault"] = view.vault ? vault_view_json(*view.vault) : Json(nullptr);
  return j;
}

}  // namespace tarnovell::commands
