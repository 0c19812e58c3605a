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

}  // namespace tarnovell::net
