// Full scan and sync of an engine wallet against a chain server, over either protocol. Both
// answer the engine's requests with an Update whose every part was checked: transactions hash
// to the txids they were listed under and touch the scripts they were listed for, confirmations
// are proven by merkle branches against headers (Electrum) or by the block hashes at their
// heights (Esplora), and the chain part connects to the local chain or the scan fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/hashing.h"
#include "engine/scan_request.h"
#include "engine/wallet.h"
#include "net/chain/esplora_json.h"

namespace tarnovell::net {

inline constexpr std::uint32_t kStopGap = 20;
inline constexpr std::size_t kElectrumBatch = 10;
inline constexpr std::size_t kEsploraParallel = 4;

// One keychain's walk of a full scan: indexes are asked in order up to the stop gap past the
// last index known to be used, by the server's answers or (where the source takes it) by the
// wallet's own transactions.
struct GapWalk {
  engine::Keychain keychain;
  const engine::ScriptDeriver* derive = nullptr;
  std::uint32_t next = 0;  // the next index to ask
  std::optional<std::uint32_t> last_active;
  std::optional<std::uint32_t> known_used;
  bool done = false;

  // One past the last index to ask as the walk stands.
  std::uint32_t until() const;
  // An answer found the script at index used.
  void used(std::uint32_t index);
};
// A walk per keychain of the request; with `take_known_used` false the walks start from the
// server's answers alone.
std::vector<GapWalk> gap_walks(const engine::FullScanRequest& request, bool take_known_used);
// Each walk's last active index into the update.
void report_last_active(const std::vector<GapWalk>& walks, engine::Update& update);

// What the wallet already holds, so a sync fetches only what changed: each canonical
// transaction with the block of its own anchor in the local chain, if it has one. Made for every
// sync and asked for every item a server lists, so a flat table rather than one of nodes.
class KnownTxs {
 public:
  struct Tx {
    btc::Txid txid;
    std::optional<engine::BlockId> block;
  };
  KnownTxs() = default;
  // Distinct txids.
  explicit KnownTxs(std::vector<Tx> txs);

  const Tx* find(const btc::Txid& txid) const;
  // The place of an entry of this table, 0 to size() - 1, for tables kept beside it.
  std::size_t place_of(const Tx& tx) const { return static_cast<std::size_t>(&tx - txs_.data()); }
  const std::vector<Tx>& txs() const { return txs_; }
  std::size_t size() const { return txs_.size(); }

 private:
  std::vector<Tx> txs_;
  // Open addressing: place + 1, 0 for none; a power of two, at least twice the entries.
  std::vector<std::uint32_t> slots_;
};
KnownTxs known_txs(const engine::Wallet& wallet);

// One entry of a script's history as an Electrum server lists it: height 0 or -1 while
// unconfirmed.
struct HistoryItem {
  btc::Txid txid;
  std::int64_t height = 0;
  friend bool operator==(const HistoryItem&, const HistoryItem&) = default;
};
// A script's history as the server last listed it, in its order, with its status (the hash the
// server answers a subscription with; none for an empty history), kept so that a sync compares
// statuses without hashing every history again.
struct SeenHistory {
  std::vector<HistoryItem> items;
  std::optional<std::string> status;
  friend bool operator==(const SeenHistory&, const SeenHistory&) = default;
};
using ScriptHistories = std::map<btc::Script, SeenHistory>;

// What the server last told of each script, so that the next sync on it asks again only what
// moved: the histories over Electrum, the output counts and sums over Esplora.
struct SeenScripts {
  ScriptHistories electrum;
  std::map<btc::Script, EsploraScriptStats> esplora;
  bool empty() const { return electrum.empty() && esplora.empty(); }
};

struct ScanCounters {
  std::uint64_t requests = 0;
  std::uint64_t round_trips = 0;
};

}  // namespace tarnovell::net
