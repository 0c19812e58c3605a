#include "net/chain/scan.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace tarnovell::net {

KnownTxs::KnownTxs(std::vector<Tx> txs) : txs_(std::move(txs)) {
  slots_.assign(std::bit_ceil(std::max<std::size_t>(2, txs_.size() * 2)), 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t place = 0; place < txs_.size(); ++place) {
    std::size_t i = engine::slot_start(engine::TxidHash()(txs_[place].txid), slots_.size());
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<std::uint32_t>(place + 1);
  }
}

const KnownTxs::Tx* KnownTxs::find(const btc::Txid& txid) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = engine::slot_start(engine::TxidHash()(txid), slots_.size());;
       i = (i + 1) & mask) {
    const std::uint32_t s = slots_[i];
    if (s == 0) return nullptr;
    if (txs_[s - 1].txid == txid) return &txs_[s - 1];
  }
}

KnownTxs known_txs(const engine::Wallet& wallet) {
  // The canonical view placed each transaction at its own lowest anchor in the local chain, or,
  // lacking one, at a descendant's.
  std::vector<KnownTxs::Tx> txs;
  txs.reserve(wallet.canonical().txs().size());
  for (const auto& c : wallet.canonical().txs()) {
    std::optional<engine::BlockId> block;
    if (c.own_anchor) block = c.position.anchor->block;
    txs.push_back({c.txid, block});
  }
  return KnownTxs(std::move(txs));
}

std::uint32_t GapWalk::until() const {
  std::optional<std::uint32_t> last_used = last_active;
  if (known_used && (!last_used || *last_used < *known_used)) last_used = known_used;
  return (last_used ? *last_used + 1 : 0) + kStopGap;
}

void GapWalk::used(std::uint32_t index) {
  if (!last_active || *last_active < index) last_active = index;
}

std::vector<GapWalk> gap_walks(const engine::FullScanRequest& request, bool take_known_used) {
  std::vector<GapWalk> walks;
  for (const auto& [k, derive] : request.keychains) {
    GapWalk w;
    w.keychain = k;
    w.derive = &derive;
    if (auto used = request.known_used.find(k); take_known_used && used != request.known_used.end())
      w.known_used = used->second;
    walks.push_back(w);
  }
  return walks;
}

void report_last_active(const std::vector<GapWalk>& walks, engine::Update& update) {
  for (const auto& w : walks)
    if (w.last_active) update.last_active_indices[w.keychain] = *w.last_active;
}

}  // namespace tarnovell::net
