#include "wallet/view/wallet_view_json.h"

#include "base/json_text.h"
#include "base/optional_json.h"
#include "btc/bip32.h"
#include "wallet/accounts/account_json.h"

namespace tarnovell::wallet {
namespace {

void append_balance(std::string& out, const BalanceView& balance) {
  out += '{';
  json_append_key(out, "spendable", true);
  json_append_uint(out, balance.spendable);
  json_append_key(out, "confirmed");
  json_append_uint(out, balance.confirmed);
  json_append_key(out, "incoming");
  json_append_uint(out, balance.incoming);
  json_append_key(out, "frozen");
  json_append_uint(out, balance.frozen);
  json_append_key(out, "total");
  json_append_uint(out, balance.total);
  out += '}';
}

// Rows go through one run, appended to the text a buffer at a time: at 50,000 rows, two dozen
// appends a row were most of the text's time.
void append_tx_row(JsonRun& run, const TxRow& row) {
  run.raw('{');
  run.key("txid", true);
  run.string(row.txid);
  run.key("delta");
  run.integer(row.delta);
  run.key("fee");
  run.optional(row.fee);
  run.key("fee_rate");
  run.optional(row.fee_rate);
  run.key("height");
  run.optional(row.height);
  run.key("time");
  run.optional(row.time);
  run.key("confirmations");
  run.uint(row.confirmations);
  run.key("can_bump");
  run.boolean(row.can_bump);
  run.key("label");
  run.optional(row.label);
  run.raw('}');
}

void append_coin_row(JsonRun& run, const CoinRow& row) {
  run.raw('{');
  run.key("outpoint", true);
  run.string(row.outpoint);
  run.key("value");
  run.uint(row.value);
  run.key("address");
  run.string(row.address);
  run.key("confirmations");
  run.uint(row.confirmations);
  run.key("change");
  run.boolean(row.change);
  run.key("frozen");
  run.boolean(row.frozen);
  run.key("label");
  run.optional(row.label);
  run.key("heir_from");
  run.optional(row.heir_from);
  run.raw('}');
}

// `count` rows, the row at i from `row(i)`.
template <class RowAt, class Append>
void append_rows(std::string& out, std::size_t count, RowAt row, Append append) {
  JsonRun run(out);
  run.raw('[');
  for (std::size_t i = 0; i < count; ++i) {
    if (i) run.raw(',');
    append(run, row(i));
  }
  run.raw(']');
}

// The whole view with its rows from `tx(i)` and `coin(i)`, written over `out`: the one writer of
// a view's text, whether its rows are kept or made one at a time.
template <class TxAt, class CoinAt>
void view_text(std::string& out, const WalletView& head, std::size_t txs, TxAt tx,
               std::size_t coins, CoinAt coin) {
  out.clear();
  // About 250 bytes a transaction row and 200 a coin row.
  out.reserve(1024 + 256 * txs + 224 * coins);
  out += '{';
  json_append_key(out, "network", true);
  json_append_string(out, btc::network_name(head.network));
  json_append_key(out, "fingerprint");
  json_append_string(out, btc::format_fingerprint(head.fingerprint));
  json_append_key(out, "tip_height");
  json_append_uint(out, head.tip_height);
  json_append_key(out, "account");
  out += json_compact(account_to_json(head.account));
  json_append_key(out, "balance");
  append_balance(out, head.balance);
  json_append_key(out, "txs");
  append_rows(out, txs, tx, append_tx_row);
  json_append_key(out, "utxos");
  append_rows(out, coins, coin, append_coin_row);
  json_append_key(out, "timelock");
  out += head.timelock ? json_compact(timelock_view_json(*head.timelock)) : "null";
  json_append_key(out, "vault");
  out += head.vault ? json_compact(vault_view_json(*head.vault)) : "null";
  out += '}';
}

}  // namespace

std::string tx_row_text(const TxRow& row) {
  std::string out;
  JsonRun run(out);
  append_tx_row(run, row);
  run.flush();
  return out;
}

std::string coin_row_text(const CoinRow& row) {
  std::string out;
  JsonRun run(out);
  append_coin_row(run, row);
  run.flush();
  return out;
}

Json timelock_view_json(const TimelockView& timelock) {
  Json j = Json::object();
  j["blocks"] = timelock.blocks;
  j["role"] = role_to_json(timelock.role);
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

std::string wallet_view_text(const WalletView& view) {
  std::string out;
  view_text(
      out, view, view.txs.size(), [&](std::size_t i) -> const TxRow& { return view.txs[i]; },
      view.utxos.size(), [&](std::size_t i) -> const CoinRow& { return view.utxos[i]; });
  return out;
}

std::shared_ptr<const std::string> kept_wallet_view_text(const AccountWallet& account_wallet,
                                                         const LabelStore& labels,
                                                         const Account& account,
                                                         std::uint32_t master_fingerprint) {
  KeptViewText& kept = account_wallet.view_text;
  if (kept.text && kept.revision == account_wallet.wallet.revision() &&
      kept.fingerprint == master_fingerprint && kept.shown == account &&
      kept.opened == account_wallet.account && kept.labels == labels.entries)
    return kept.text;
  // Written over the old text where no reply holds it any more: its pages are in memory, where
  // a new text of many megabytes faulted in thousands (a sixth of the view at 30,000). Else the
  // old one is let go first, so that the two need not be held at once.
  if (!kept.text || kept.text.use_count() > 1) kept.text = std::make_shared<std::string>();
  ViewRowWalk walk(account_wallet, labels, account, master_fingerprint);
  view_text(
      *kept.text, walk.head(), walk.tx_count(),
      [&](std::size_t i) -> const TxRow& { return walk.tx(i); }, walk.coin_count(),
      [&](std::size_t i) -> const CoinRow& { return walk.coin(i); });
  kept.revision = account_wallet.wallet.revision();
  kept.fingerprint = master_fingerprint;
  kept.shown = account;
  kept.opened = account_wallet.account;
  kept.labels = labels.entries;
  return kept.text;
}

}  // namespace tarnovell::wallet
