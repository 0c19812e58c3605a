#include "wallet/view/account_coins.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "wallet/view/output_rows.h"
#include "wallet/view/tx_trust.h"

namespace tarnovell::wallet {
namespace {

std::optional<std::uint32_t> confirmation_height(const engine::OwnCoin& o) {
  if (!o.position.confirmed()) return std::nullopt;
  return o.position.anchor->block.height;
}

const std::string* coin_label(const LabelStore& labels, const CoinRow& row) {
  if (auto l = labels.find(LabelKind::Output, row.outpoint)) return l;
  if (auto l = labels.find(LabelKind::Addr, row.address)) return l;
  // The outpoint text begins with the txid's.
  return labels.find(LabelKind::Tx, std::string_view(row.outpoint).substr(0, 64));
}

template <class Step>
auto walk(Step step) {
  CoinCursor cursor;
  std::vector<typename decltype(step(cursor))::value_type> out;
  while (auto item = step(cursor)) out.push_back(std::move(*item));
  return out;
}

}  // namespace

std::uint32_t confirmations(std::optional<std::uint32_t> height, std::uint32_t tip) {
  if (!height) return 0;
  return tip >= *height ? tip - *height + 1 : 1;
}

// A height past the last representable one stays at the last: a wrapped sum would claim a
// timelock long open.
std::uint32_t height_after(std::uint32_t height, std::uint32_t blocks) {
  std::uint64_t sum = std::uint64_t{height} + blocks;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

std::string outpoint_text(const btc::OutPoint& outpoint) {
  std::string out;
  assign_outpoint_text(out, outpoint);
  return out;
}

void assign_outpoint_text(std::string& out, const btc::OutPoint& outpoint) {
  char digits[10];
  auto end = std::to_chars(digits, digits + sizeof digits, outpoint.vout).ptr;
  const auto vout = static_cast<std::size_t>(end - digits);
  out.resize(64 + 1 + vout);
  outpoint.txid.write_hex(out.data());
  out[64] = ':';
  std::copy(digits, end, out.data() + 65);
}

CoinSource coin_source(const AccountWallet& aw, const engine::OwnCoin& o) {
  CoinSource c;
  c.outpoint = o.outpoint;
  c.value = o.value;
  c.address = &aw.view_memo.address(o.keychain, o.derivation_index, [&] {
    const btc::TxOut* out = aw.wallet.tx_graph().find_txout(o.outpoint);
    return out ? address_text(aw, out->script_pubkey).value_or("") : std::string();
  });
  c.height = confirmation_height(o);
  c.change = o.keychain == engine::Keychain::Internal;
  c.frozen = aw.wallet.is_locked(o.outpoint);
  return c;
}

void fill_coin_row(CoinRow& row, const AccountWallet& aw, const LabelStore& labels,
                   const CoinSource& coin, std::optional<std::uint16_t> heir_blocks) {
  assign_outpoint_text(row.outpoint, coin.outpoint);
  row.value = coin.value;
  row.address = *coin.address;
  row.confirmations = confirmations(coin.height, aw.wallet.tip().height);
  row.change = coin.change;
  row.frozen = coin.frozen;
  if (auto label = coin_label(labels, row))
    row.label = *label;
  else
    row.label.reset();
  row.heir_from.reset();
  if (heir_blocks && coin.height) row.heir_from = height_after(*coin.height, *heir_blocks);
}

std::optional<CoinRow> next_utxo_row(const AccountWallet& aw, const LabelStore& labels,
                                     std::optional<std::uint16_t> heir_blocks, CoinCursor& cursor) {
  const engine::OwnCoin* o = cursor.next(aw.wallet);
  if (!o) return std::nullopt;
  CoinRow row;
  fill_coin_row(row, aw, labels, coin_source(aw, *o), heir_blocks);
  return row;
}

std::vector<CoinRow> utxo_rows(const AccountWallet& aw, const LabelStore& labels,
                               std::optional<std::uint16_t> heir_blocks) {
  return walk([&](CoinCursor& c) { return next_utxo_row(aw, labels, heir_blocks, c); });
}

std::optional<ConfirmedCoin> next_unspent_coin(const AccountWallet& aw, CoinCursor& cursor) {
  while (const engine::OwnCoin* o = cursor.next(aw.wallet)) {
    if (auto height = confirmation_height(*o))
      return ConfirmedCoin{o->value, *height, aw.wallet.is_locked(o->outpoint)};
  }
  return std::nullopt;
}

std::vector<ConfirmedCoin> unspent_coins(const AccountWallet& aw) {
  return walk([&](CoinCursor& c) { return next_unspent_coin(aw, c); });
}

std::optional<btc::OutPoint> next_released_coin(const AccountWallet& aw, std::uint16_t blocks,
                                                CoinCursor& cursor) {
  // In 64 bits, so that neither side wraps near the largest height.
  std::uint64_t next_block = std::uint64_t{aw.wallet.tip().height} + 1;
  while (const engine::OwnCoin* o = cursor.next(aw.wallet)) {
    auto height = confirmation_height(*o);
    if (!height || aw.wallet.is_locked(o->outpoint)) continue;
    if (std::uint64_t{*height} + blocks <= next_block) return o->outpoint;
  }
  return std::nullopt;
}

std::vector<btc::OutPoint> released_coins(const AccountWallet& aw, std::uint16_t blocks) {
  return walk([&](CoinCursor& c) { return next_released_coin(aw, blocks, c); });
}

std::optional<btc::OutPoint> next_untrusted_coin(const AccountWallet& aw, CoinCursor& cursor) {
  while (const engine::OwnCoin* o = cursor.next(aw.wallet)) {
    if (o->position.confirmed()) continue;
    if (!is_trusted_ancestry(aw, o->outpoint.txid, kTrustedAncestryDepth)) return o->outpoint;
  }
  return std::nullopt;
}

std::vector<btc::OutPoint> untrusted_coins(const AccountWallet& aw) {
  return walk([&](CoinCursor& c) { return next_untrusted_coin(aw, c); });
}

}  // namespace tarnovell::wallet
