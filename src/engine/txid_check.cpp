#include "engine/txid_check.h"

#include <algorithm>
#include <span>
#include <system_error>

namespace tarnovell::engine {

namespace {

// Below this a thread costs more than it saves.
constexpr std::size_t kPerThread = 4096;
constexpr unsigned kMaxThreads = 3;

void check(std::span<const TxidCheck::Map::value_type* const> entries, std::atomic<bool>& bad) {
  // A hasher per thread: OpenSSL contexts set up per hash contend across threads.
  btc::TxidHasher txid;
  for (const auto* e : entries) {
    if (bad.load(std::memory_order_relaxed)) return;
    if (txid(e->second) != e->first) bad.store(true, std::memory_order_relaxed);
  }
}

}  // namespace

TxidCheck::TxidCheck(const Map& txs) {
  entries_.reserve(txs.size());
  for (const auto& e : txs) entries_.push_back(&e);
  auto threads =
      std::min<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads),
                            entries_.size() / kPerThread);
  if (threads == 0) return;
  std::span<const Entry> all(entries_);
  std::size_t chunk = (all.size() + threads - 1) / threads;
  for (std::size_t start = 0; start < all.size(); start += chunk) {
    auto part = all.subspan(start, std::min(chunk, all.size() - start));
    try {
      workers_.emplace_back([part, bad = bad_.get()] { check(part, *bad); });
    } catch (const std::system_error&) {
      break;  // no thread to be had: what is left is checked in ok()
    }
    inline_from_ = start + part.size();
  }
}

TxidCheck::~TxidCheck() {
  bad_->store(true);  // nothing waits for the answer any more: stop early
  workers_.clear();
}

bool TxidCheck::ok() {
  check(std::span<const Entry>(entries_).subspan(inline_from_), *bad_);
  inline_from_ = entries_.size();
  workers_.clear();  // joins
  return !bad_->load();
}

}  // namespace tarnovell::engine
