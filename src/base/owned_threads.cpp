#include "base/owned_threads.h"

#include <system_error>
#include <utility>

namespace tarnovell {

OwnedThreads::~OwnedThreads() {
  std::list<Entry> all;
  {
    std::lock_guard lock(m_);
    all.swap(threads_);
  }
  for (Entry& e : all)
    if (e.thread.joinable()) e.thread.join();
}

bool OwnedThreads::start(std::function<void()> work) {
  std::lock_guard lock(m_);
  join_ended();
  Entry& entry = threads_.emplace_back();
  try {
    // The entry is filled in under the lock, before the thread can mark it ended.
    entry.thread = std::thread([this, &entry, work = std::move(work)]() mutable {
      work();
      work = nullptr;  // what the work captured goes before the owner may be destroyed
      std::lock_guard done(m_);
      entry.ended = true;
    });
  } catch (const std::system_error&) {
    threads_.pop_back();
    return false;
  }
  return true;
}

std::size_t OwnedThreads::count() {
  std::lock_guard lock(m_);
  join_ended();
  return threads_.size();
}

void OwnedThreads::join_ended() {
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (!it->ended) {
      ++it;
      continue;
    }
    // It set `ended` as its last step under this lock; the join waits only for its return.
    it->thread.join();
    it = threads_.erase(it);
  }
}

}  // namespace tarnovell
