// The picture of one account that the main screen draws: balances, the transaction list, the
// coin list and, for timelocked accounts, when their timelocks open. Built from the account's
// wallet alone, without network traffic; the caller holds the session's lock throughout.
#pragma once

#include <cstddef>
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

// The order of WalletView::txs. Stable: unconfirmed before confirmed, seen before never seen,
// later sightings and higher blocks first.
void sort_tx_rows(std::vector<TxRow>& rows);

// A wallet view made row by row. Everything but the rows (balances, timelocks, vault paths) and
// the rows' order is worked out first; each row is then made on demand into one row object per
// kind, which the next row reuses. build_wallet_view keeps copies; the reply's text writes each
// row as it comes, so that a text of 50,000 rows needs no view of them built and freed. The walk
// points into the account wallet, which must not change while it is used (the caller holds the
// session's lock throughout).
class ViewRowWalk {
 public:
  // `account` is the record to show (the session's current one, so a renamed account shows its
  // new name); timelocks and vault paths follow the kind the account wallet was opened with.
  ViewRowWalk(const AccountWallet& account_wallet, const LabelStore& labels, const Account& account,
              std::uint32_t master_fingerprint);

  // The view without its rows.
  const WalletView& head() const { return head_; }
  std::size_t tx_count() const { return txs_.size(); }
  std::size_t coin_count() const { return coins_.size(); }
  // The row at `i` in display order (as WalletView orders them); valid until the next call.
  const TxRow& tx(std::size_t i);
  const CoinRow& coin(std::size_t i);

 private:
  struct TxSource {
    const engine::CanonicalTx* tx;
    TxFacts facts;
    // Its place in the order, beside it: read through `tx` on every comparison, the sort cost
    // a cache miss each.
    std::optional<std::uint32_t> height;
    std::optional<std::uint64_t> time;
  };
  const AccountWallet& account_wallet_;
  const LabelStore& labels_;
  std::optional<std::uint16_t> heir_blocks_;
  WalletView head_;
  std::vector<TxSource> txs_;
  std::vector<CoinSource> coins_;
  TxRow tx_row_;
  CoinRow coin_row_;
};

WalletView build_wallet_view(const AccountWallet& account_wallet, const LabelStore& labels,
                             const Account& account, std::uint32_t master_fingerprint);

}  // namespace tarnovell::wallet
