// Checking stored transactions against the txids they are filed under.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "btc/transaction.h"

namespace tarnovell::engine {

// Checks in the background that every transaction hashes to its key. Hashing is most of what
// loading a big wallet costs and each check stands alone, so it runs on a few threads while
// the caller reads on. The map must not change until ok() has answered.
class TxidCheck {
 public:
  using Map = std::map<btc::Txid, btc::Transaction>;
  explicit TxidCheck(const Map& txs);
  ~TxidCheck();
  TxidCheck(const TxidCheck&) = delete;
  TxidCheck& operator=(const TxidCheck&) = delete;

  // Waits for the check; true when every txid matched.
  bool ok();

 private:
  using Entry = const Map::value_type*;
  std::vector<Entry> entries_;
  // Shared with the threads, which a move must not take from under them.
  std::unique_ptr<std::atomic<bool>> bad_ = std::make_unique<std::atomic<bool>>(false);
  std::vector<std::jthread> workers_;
  std::size_t inline_from_ = 0;  // entries left for this thread
};

}  // namespace tarnovell::engine
