#include "wallet/view/wallet_view.h"

#include <algorithm>
#include <limits>
#include <variant>

#include "btc/transaction.h"
#include "wallet/view/account_coins.h"

namespace tarnovell::wallet {
namespace {

// Whole sats per 1000 weight units, then per virtual byte.
double fee_rate_of(std::uint64_t fee, std::uint64_t weight) {
  std::uint64_t per_kwu = fee <= std::numeric_limits<std::uint64_t>::max() / 1000
                              ? fee * 1000 / weight
                              : fee / weight * 1000 + fee % weight * 1000 / weight;
  return static_cast<double>(per_kwu) / 250.0;
}

std::optional<std::int64_t> blocks_left(std::optional<std::uint32_t> opens_at, std::uint32_t tip) {
  if (!opens_at) return std::nullopt;
  return std::int64_t{*opens_at} - tip - 1;
}

// A timelock opening at `opens` lets a transaction in the next block spend the coin.
bool released(std::uint32_t opens, std::uint32_t tip) {
  return std::uint64_t{opens} <= std::uint64_t{tip} + 1;
}

TimelockView timelock_view(const kind::Inheritance& k, const std::vector<CoinRow>& coins,
                           std::uint32_t tip) {
  TimelockView v;
  v.blocks = k.blocks;
  v.role = k.role;
  for (const auto& c : coins) {
    if (!c.heir_from) continue;
    if (!v.opens_at || *c.heir_from < *v.opens_at) v.opens_at = c.heir_from;
    if (!c.frozen && released(*c.heir_from, tip)) v.heir_spendable += c.value;
  }
  v.blocks_left = blocks_left(v.opens_at, tip);
  return v;
}

VaultView vault_view(const kind::Vault& k, const std::vector<ConfirmedCoin>& coins,
                     std::uint32_t tip) {
  VaultView v;
  v.keys = k.keys;
  for (const auto& p : k.paths) {
    VaultPathView path;
    path.threshold = p.threshold;
    path.keys = p.keys.size();
    path.blocks = p.blocks;
    path.mine = std::find(p.keys.begin(), p.keys.end(), k.me) != p.keys.end();
    for (const auto& c : coins) {
      auto opens = height_after(c.height, p.blocks);
      if (!path.opens_at || opens < *path.opens_at) path.opens_at = opens;
      if (!c.frozen && released(opens, tip)) path.spendable += c.value;
    }
    path.blocks_left = blocks_left(path.opens_at, tip);
    v.paths.push_back(std::move(path));
  }
  return v;
}

// The order is found on the rows' places and each row moved once: moving whole rows through a
// merge sort cost more than building them.
template <class Row, class Less>
void stable_sort_rows(std::vector<Row>& rows, Less less) {
  std::vector<std::uint32_t> order(rows.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t i, std::uint32_t j) { return less(rows[i], rows[j]); });
  std::vector<Row> sorted;
  sorted.reserve(rows.size());
  for (std::uint32_t i : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

}  // namespace

std::vector<TxRow> tx_rows(const AccountWallet& account_wallet, const LabelStore& labels) {
  const auto& w = account_wallet.wallet;
  const std::uint32_t tip = w.tip().height;
  std::vector<TxRow> rows;
  // Nearly every canonical transaction of an account concerns it: grown step by step, the rows
  // were moved about a dozen times.
  rows.reserve(w.canonical().txs().size());
  for (const auto& c : w.canonical().txs()) {
    // Only those paying to one of the account's scripts or spending an output that does.
    const TxFacts& f = account_wallet.view_memo.facts(w, c);
    if (!f.mine) continue;
    TxRow row;
    row.txid = c.txid.to_hex();
    row.delta = f.delta;
    row.fee = f.fee;
    if (f.fee && f.weight > 0) row.fee_rate = fee_rate_of(*f.fee, f.weight);
    if (c.position.anchor) {
      row.height = c.position.anchor->block.height;
      row.time = c.position.anchor->confirmation_time;
      row.confirmations = confirmations(row.height, tip);
    } else {
      row.time = c.position.first_seen;
      row.can_bump = f.sends && f.replaceable;
    }
    if (auto label = labels.find(LabelKind::Tx, row.txid)) row.label = *label;
    rows.push_back(std::move(row));
  }
  return rows;
}

void sort_tx_rows(std::vector<TxRow>& rows) {
  stable_sort_rows(rows, [](const TxRow& a, const TxRow& b) {
    if (a.height.has_value() != b.height.has_value()) return !a.height.has_value();
    if (a.height) return *a.height > *b.height;
    if (a.time.has_value() != b.time.has_value()) return a.time.has_value();
    return a.time && *a.time > *b.time;
  });
}

void sort_coin_rows(std::vector<CoinRow>& rows) {
  stable_sort_rows(rows, [](const CoinRow& a, const CoinRow& b) { return a.value > b.value; });
}

WalletView build_wallet_view(const AccountWallet& account_wallet, const LabelStore& labels,
                             const Account& account, std::uint32_t master_fingerprint) {
  const auto& w = account_wallet.wallet;
  const auto& kind = account_wallet.account.kind;
  const auto* inheritance = std::get_if<kind::Inheritance>(&kind);

  WalletView view;
  view.network = w.network();
  view.fingerprint = master_fingerprint;
  view.tip_height = w.tip().height;
  view.account = account;
  const std::uint32_t tip = view.tip_height;

  view.txs = tx_rows(account_wallet, labels);
  sort_tx_rows(view.txs);

  std::optional<std::uint16_t> heir_blocks;
  if (inheritance) heir_blocks = inheritance->blocks;
  CoinCursor coins;
  view.utxos = utxo_rows(account_wallet, labels, heir_blocks, coins);
  const engine::Balance& engine_balance = coins.walked();
  sort_coin_rows(view.utxos);

  // Frozen coins that the engine counts as spendable: confirmed ones and own change.
  std::uint64_t frozen_trusted = 0;
  for (const auto& c : view.utxos) {
    if (!c.frozen) continue;
    view.balance.frozen += c.value;
    if (c.confirmations > 0 || c.change) frozen_trusted += c.value;
  }

  if (inheritance) view.timelock = timelock_view(*inheritance, view.utxos, tip);
  if (const auto* vault = std::get_if<kind::Vault>(&kind))
    view.vault = vault_view(*vault, unspent_coins(account_wallet), tip);

  view.balance.confirmed = engine_balance.confirmed;
  view.balance.incoming = engine_balance.untrusted_pending;
  view.balance.total = engine_balance.total();
  const std::uint64_t trusted = engine_balance.confirmed + engine_balance.trusted_pending;
  view.balance.spendable = trusted > frozen_trusted ? trusted - frozen_trusted : 0;
  return view;
}

}  // namespace tarnovell::wallet
