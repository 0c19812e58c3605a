// The picture of one account that the main screen draws: balances, the transaction list, the
// coin list and, for timelocked accounts, when their timelocks open. Built from the account's
// wallet alone, without network traffic; the caller holds the session's lock throughout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "btc/network.h"
#include "wallet/accounts/account.h"
#include "wallet/accounts/account_wallet.h"
#include "wallet/accounts/labels.h"
#include "wallet/view/account_coins.h"

namespace tarnovell::wallet {

// Sats.
struct BalanceView {
  std::uint64_t spendable = 0;  // confirmed and trusted, less the frozen coins among them
  std::uint64_t confirmed = 0;
  std::uint64_t incoming = 0;  // unconfirmed and not trusted
  std::uint64_t frozen = 0;
  std::uint64_t total = 0;
  friend bool operator==(const BalanceView&, const BalanceView&) = default;
};

struct TxRow {
  std::string txid;        // display order
  std::int64_t delta = 0;  // received minus sent
  std::optional<std::uint64_t> fee;
  std::optional<double> fee_rate;  // sat/vB, with the fee
  std::optional<std::uint32_t> height;
  // Block time when confirmed, else when first seen unconfirmed; none when never seen.
  std::optional<std::uint64_t> time;
  std::uint32_t confirmations = 0;
  bool can_bump = false;
  std::optional<std::string> label;
  friend bool operator==(const TxRow&, const TxRow&) = default;
};

// Inheritance accounts: when the heir may spend.
struct TimelockView {
  std::uint16_t blocks = 0;
  Role role = Role::Owner;
  std::optional<std::uint32_t> opens_at;    // the earliest heir_from of the coins
  std::optional<std::int64_t> blocks_left;  // negative once open
  std::uint64_t heir_spendable = 0;
  friend bool operator==(const TimelockView&, const TimelockView&) = default;
};

// One spending path of a vault, as far as its timelock has released the confirmed coins.
struct VaultPathView {
  std::uint64_t threshold = 0;
  std::uint64_t keys = 0;
  std::uint16_t blocks = 0;
  bool mine = false;  // the path includes the account's own key
  std::optional<std::uint32_t> opens_at;
  std::optional<std::int64_t> blocks_left;
  std::uint64_t spendable = 0;
  friend bool operator==(const VaultPathView&, const VaultPathView&) = default;
};

struct VaultView {
  std::uint64_t keys = 0;
  std::vector<VaultPathView> paths;
  friend bool operator==(const VaultView&, const VaultView&) = default;
};

struct WalletView {
  btc::Network network = btc::Network::Bitcoin;
  std::uint32_t fingerprint = 0;  // of the unlocked wallet's master key
  std::uint32_t tip_height = 0;
  Account account;
  BalanceView balance;
  std::vector<TxRow> txs;                // unconfirmed newest first, then confirmed highest first
  std::vector<CoinRow> utxos;            // largest first
  std::optional<TimelockView> timelock;  // inheritance accounts only
  std::optional<VaultView> vault;        // vault accounts only
};

// The transactions that concern the account (paying to it or spending its coins), in the engine's
// canonical order, one row each.
std::vector<TxRow> tx_rows(const AccountWallet& account_wallet, const LabelStore& labels);
// Stable: unconfirmed before confirmed, seen before never seen, later sightings and higher
// blocks first.
void sort_tx_rows(std::vector<TxRow>& rows);
// Stable: largest first.
void sort_coin_rows(std::vector<CoinRow>& rows);

// `account` is the record to show (the session's current one, so a renamed account shows its new
// name); timelocks and vault paths follow the kind the account wallet was opened with.
WalletView build_wallet_view(const AccountWallet& account_wallet, const LabelStore& labels,
                             const Account& account, std::uint32_t master_fingerprint);

}  // namespace tarnovell::wallet
