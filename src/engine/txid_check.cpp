#include "engine/txid_check.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnovell::engine {

namespace {

using Entry = const std::pair<const btc::Txid, btc::Transaction>*;

// Below this a thread costs more than it saves.
constexpr std::size_t kPerThread = 4096;
constexpr unsigned kMaxThreads = 4;

void check(std::span<const Entry> entries, std::atomic<bool>& bad) {
  // A hasher per thread: OpenSSL contexts set up per hash also contend across threads.
  btc::TxidHasher txid;
  for (auto e : entries) {
    if (bad.load(std::memory_order_relaxed)) return;
    if (txid(e->second) != e->first) bad.store(true, std::memory_order_relaxed);
  }
}

}  // namespace

bool all_txids_match(const std::map<btc::Txid, btc::Transaction>& txs) {
  std::vector<Entry> entries;
  entries.reserve(txs.size());
  for (const auto& e : txs) entries.push_back(&e);
  std::atomic<bool> bad = false;
  auto threads =
      static_cast<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads));
  threads = std::min(threads, std::max<std::size_t>(1, entries.size() / kPerThread));
  std::size_t chunk = (entries.size() + threads - 1) / std::max<std::size_t>(threads, 1);
  std::span<const Entry> all(entries);
  std::vector<std::jthread> workers;
  std::size_t start = 0;
  // The first chunk stays on this thread; a thread that cannot start leaves its chunk here too.
  std::size_t mine = std::min(chunk, all.size());
  for (start = mine; start < all.size(); start += chunk) {
    auto part = all.subspan(start, std::min(chunk, all.size() - start));
    try {
      workers.emplace_back([part, &bad] { check(part, bad); });
    } catch (const std::system_error&) {
      check(part, bad);
    }
  }
  check(all.first(mine), bad);
  workers.clear();  // joins
  return !bad.load();
}

}  // namespace tarnovell::engine
