#include "net/scan.h"

namespace tarnovell::net {

KnownTxs known_txs(const engine::Wallet& wallet) {
  KnownTxs out;
  for (const auto& c : wallet.canonical().txs()) {
    std::optional<engine::BlockId> block;
    for (const auto& a : wallet.tx_graph().anchors(c.txid)) {
      if (wallet.local_chain().contains(a.block)) {
        block = a.block;
        break;
      }
    }
    out.emplace(c.txid, block);
  }
  return out;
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
