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

TimelockView timelock_view(const kind::Inheritance& k, const std::vector<CoinSource>& coins,
                           std::uint32_t tip) {
  TimelockView v;
  v.blocks = k.blocks;
  v.role = k.role;
  for (const auto& c : coins) {
    if (!c.height) continue;
    const std::uint32_t heir_from = height_after(*c.height, k.blocks);
    if (!v.opens_at || heir_from < *v.opens_at) v.opens_at = heir_from;
    if (!c.frozen && released(heir_from, tip)) v.heir_spendable += c.value;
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

// Where a transaction row stands: its block's height, and the block's time or, unconfirmed, when
// it was first seen.
struct TxOrder {
  std::optional<std::uint32_t> height;
  std::optional<std::uint64_t> time;
};

TxOrder order_of(const engine::CanonicalTx& c) {
  if (c.position.anchor)
    return {c.position.anchor->block.height, c.position.anchor->confirmation_time};
  return {std::nullopt, c.position.first_seen};
}

bool shown_before(const TxOrder& a, const TxOrder& b) {
  if (a.height.has_value() != b.height.has_value()) return !a.height.has_value();
  if (a.height) return *a.height > *b.height;
  if (a.time.has_value() != b.time.has_value()) return a.time.has_value();
  return a.time && *a.time > *b.time;
}

}  // namespace

void sort_tx_rows(std::vector<TxRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const TxRow& a, const TxRow& b) {
    return shown_before({a.height, a.time}, {b.height, b.time});
  });
}

ViewRowWalk::ViewRowWalk(const AccountWallet& account_wallet, const LabelStore& labels,
                         const Account& account, std::uint32_t master_fingerprint)
    : account_wallet_(account_wallet), labels_(labels) {
  const auto& w = account_wallet.wallet;
  const auto& kind = account_wallet.account.kind;
  const auto* inheritance = std::get_if<kind::Inheritance>(&kind);
  if (inheritance) heir_blocks_ = inheritance->blocks;

  head_.network = w.network();
  head_.fingerprint = master_fingerprint;
  head_.tip_height = w.tip().height;
  head_.account = account;
  const std::uint32_t tip = head_.tip_height;

  // Only the transactions paying to one of the account's scripts or spending an output that
  // does, in the engine's canonical order before the display order.
  txs_.reserve(w.canonical().txs().size());
  for (const auto& c : w.canonical().txs()) {
    const TxFacts& f = account_wallet.view_memo.facts(w, c);
    if (!f.mine) continue;
    const TxOrder order = order_of(c);
    txs_.push_back({&c, f, order.height, order.time});
  }
  std::stable_sort(txs_.begin(), txs_.end(), [](const TxSource& a, const TxSource& b) {
    return shown_before({a.height, a.time}, {b.height, b.time});
  });

  CoinCursor cursor;
  while (const engine::OwnCoin* o = cursor.next(w))
    coins_.push_back(coin_source(account_wallet, *o));
  // Summed on the same walk: a walk of its own over every coin cost a sixth of the view.
  const engine::Balance& engine_balance = cursor.walked();
  std::stable_sort(coins_.begin(), coins_.end(),
                   [](const CoinSource& a, const CoinSource& b) { return a.value > b.value; });

  // Frozen coins that the engine counts as spendable: confirmed ones and own change.
  std::uint64_t frozen_trusted = 0;
  for (const auto& c : coins_) {
    if (!c.frozen) continue;
    head_.balance.frozen += c.value;
    if (c.height || c.change) frozen_trusted += c.value;
  }

  if (inheritance) head_.timelock = timelock_view(*inheritance, coins_, tip);
  if (const auto* vault = std::get_if<kind::Vault>(&kind))
    head_.vault = vault_view(*vault, unspent_coins(account_wallet), tip);

  head_.balance.confirmed = engine_balance.confirmed;
  head_.balance.incoming = engine_balance.untrusted_pending;
  head_.balance.total = engine_balance.total();
  const std::uint64_t trusted = engine_balance.confirmed + engine_balance.trusted_pending;
  head_.balance.spendable = trusted > frozen_trusted ? trusted - frozen_trusted : 0;
}

const TxRow& ViewRowWalk::tx(std::size_t i) {
  const engine::CanonicalTx& c = *txs_[i].tx;
  const TxFacts& f = txs_[i].facts;
  TxRow& row = tx_row_;
  row.txid.resize(64);
  c.txid.write_hex(row.txid.data());
  row.delta = f.delta;
  row.fee = f.fee;
  row.fee_rate.reset();
  if (f.fee && f.weight > 0) row.fee_rate = fee_rate_of(*f.fee, f.weight);
  row.height.reset();
  row.confirmations = 0;
  row.can_bump = false;
  if (c.position.anchor) {
    row.height = c.position.anchor->block.height;
    row.time = c.position.anchor->confirmation_time;
    row.confirmations = confirmations(row.height, head_.tip_height);
  } else {
    row.time = c.position.first_seen;
    row.can_bump = f.sends && f.replaceable;
  }
  if (auto label = labels_.find(LabelKind::Tx, row.txid))
    row.label = *label;
  else
    row.label.reset();
  return row;
}

const CoinRow& ViewRowWalk::coin(std::size_t i) {
  fill_coin_row(coin_row_, account_wallet_, labels_, coins_[i], heir_blocks_);
  return coin_row_;
}

WalletView build_wallet_view(const AccountWallet& account_wallet, const LabelStore& labels,
                             const Account& account, std::uint32_t master_fingerprint) {
  ViewRowWalk walk(account_wallet, labels, account, master_fingerprint);
  WalletView view = walk.head();
  view.txs.reserve(walk.tx_count());
  for (std::size_t i = 0; i < walk.tx_count(); ++i) view.txs.push_back(walk.tx(i));
  view.utxos.reserve(walk.coin_count());
  for (std::size_t i = 0; i < walk.coin_count(); ++i) view.utxos.push_back(walk.coin(i));
  return view;
}

}  // namespace tarnovell::wallet
