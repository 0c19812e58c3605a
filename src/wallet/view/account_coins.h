// The account's unspent coins as the wallet view lists them, and the coin sets the send and
// fee-bump builders need: confirmed coins with their heights, the coins a relative timelock has
// released and the unconfirmed coins whose ancestry is not trusted. Every list keeps the engine's
// order. Read only; the caller holds the account wallet's lock.
//
// The next_* functions take one step of a walk and answer nullopt once it is done; the plural
// functions run a whole walk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "btc/transaction.h"
#include "wallet/accounts/account_wallet.h"
#include "wallet/accounts/labels.h"
#include "wallet/view/coin_cursor.h"

namespace tarnovell::wallet {

struct CoinRow {
  std::string outpoint;  // "txid:vout"
  std::uint64_t value = 0;
  std::string address;  // empty when the script has no address form
  // Confirmed at h with tip t: t - h + 1, or 1 while the tip is below h; 0 while unconfirmed.
  std::uint32_t confirmations = 0;
  bool change = false;
  bool frozen = false;
  // The output's label, else the address's, else the transaction's.
  std::optional<std::string> label;
  // Confirmed coins of inheritance accounts: the first height the heir may spend at.
  std::optional<std::uint32_t> heir_from;
  friend bool operator==(const CoinRow&, const CoinRow&) = default;
};

struct ConfirmedCoin {
  std::uint64_t value = 0;
  std::uint32_t height = 0;
  bool frozen = false;
  friend bool operator==(const ConfirmedCoin&, const ConfirmedCoin&) = default;
};

// Confirmed at `height` with tip t: t - height + 1, or 1 while the tip is below it; 0 for none.
std::uint32_t confirmations(std::optional<std::uint32_t> height, std::uint32_t tip);
// height + blocks, staying at the largest height instead of wrapping.
std::uint32_t height_after(std::uint32_t height, std::uint32_t blocks);

// "txid:vout" with the txid in display order.
std::string outpoint_text(const btc::OutPoint& outpoint);
// The same into `out`, reusing its storage.
void assign_outpoint_text(std::string& out, const btc::OutPoint& outpoint);

// What a coin's row is made from, read on the walk over the unspent outputs, so that the rows
// can be written later in their own order.
struct CoinSource {
  btc::OutPoint outpoint;
  std::uint64_t value = 0;
  const std::string* address = nullptr;  // kept by the account wallet's view memo
  std::optional<std::uint32_t> height;   // of the confirming block
  bool change = false;
  bool frozen = false;
};
CoinSource coin_source(const AccountWallet& aw, const engine::OwnCoin& o);
// The coin's row into `row`, reusing its storage. heir_blocks as for next_utxo_row.
void fill_coin_row(CoinRow& row, const AccountWallet& aw, const LabelStore& labels,
                   const CoinSource& coin, std::optional<std::uint16_t> heir_blocks);

// Every unspent coin, confirmed or not. heir_blocks: the inheritance timelock of an inheritance
// account (either role), none for any other account.
std::optional<CoinRow> next_utxo_row(const AccountWallet& aw, const LabelStore& labels,
                                     std::optional<std::uint16_t> heir_blocks, CoinCursor& cursor);
std::vector<CoinRow> utxo_rows(const AccountWallet& aw, const LabelStore& labels,
                               std::optional<std::uint16_t> heir_blocks);

// Unspent confirmed coins, frozen ones included.
std::optional<ConfirmedCoin> next_unspent_coin(const AccountWallet& aw, CoinCursor& cursor);
std::vector<ConfirmedCoin> unspent_coins(const AccountWallet& aw);

// Unspent, unfrozen coins confirmed early enough that a transaction in the next block may spend
// them under a relative timelock of `blocks`: height + blocks <= tip + 1.
std::optional<btc::OutPoint> next_released_coin(const AccountWallet& aw, std::uint16_t blocks,
                                                CoinCursor& cursor);
std::vector<btc::OutPoint> released_coins(const AccountWallet& aw, std::uint16_t blocks);

// How many unconfirmed generations a trusted coin may have behind it, its own included.
inline constexpr std::uint32_t kTrustedAncestryDepth = 25;

// Unspent unconfirmed coins whose transaction is_trusted_ancestry refuses at that depth.
std::optional<btc::OutPoint> next_untrusted_coin(const AccountWallet& aw, CoinCursor& cursor);
std::vector<btc::OutPoint> untrusted_coins(const AccountWallet& aw);

}  // namespace tarnovell::wallet
