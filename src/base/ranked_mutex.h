// Mutexes that know their place in the lock order of the application state. Taking them out of
// order is a broken invariant and ends the process at the point of the mistake, so an ordering
// fault shows up in the first test that exercises it rather than as a rare deadlock.
#pragma once

#include <mutex>
#include <string_view>

namespace tarnovell {

// The order in which a thread may take the locks of the shared state: a lock may be taken only
// while every lock the thread holds has a lower rank. `alone` locks (the front-end state and the
// opened link) may be taken only while the thread holds nothing, and nothing may be taken under
// them.
enum class LockRank : int {
  vault = 10,
  unlock = 20,
  sync_map = 30,
  sync_account = 31,
  // The account-list writes: taken before `inner`, held across the file and the keyring.
  account_list = 35,
  // The label writers': taken before `inner`, held across the label file's write.
  labels = 36,
  // An account database's writer: taken holding no session lock, held across the write.
  account_write = 37,
  // The Tor setting's: taken before `inner`, held across starting or stopping the sidecar.
  tor_setting = 38,
  inner = 40,
  // The network's (net::NetContext), taken under `inner` at most. A Tor switch takes the slot
  // under tor_switch, and a pin that cannot be stored drops the fallback choice under
  // server_pins; the others nest nothing.
  tor_switch = 41,
  tor = 42,
  server_pins = 43,
  api_fallback = 44,
  price_memo = 45,
  tunnel_listeners = 46,
  tunnel_allow = 47,
  tunnel_failures = 48,
  server_operations = 49,
  widget = 50,
  // The changes queued for an account database: taken under `inner` or the writer, nests nothing.
  account_queue = 55,
  // The settings copy the main thread reads: set under `inner`, read holding nothing else.
  shell_settings = 60,
  alone = 100,
};

// A std::mutex with a rank; BasicLockable, so std::lock_guard and std::unique_lock work.
class RankedMutex {
 public:
  explicit RankedMutex(LockRank rank) : rank_(rank) {}
  RankedMutex(const RankedMutex&) = delete;
  RankedMutex& operator=(const RankedMutex&) = delete;

  void lock();
  void unlock();
  LockRank rank() const { return rank_; }

 private:
  std::mutex m_;
  LockRank rank_;
};

// Ends the process, naming `wait`, when the calling thread holds the session lock (`inner`) as it
// is about to wait for the disk, the keyring, a device or a server: every other command that
// needs the session would wait with it. Called at the entry of each such wait; checked in debug
// builds (the test build) only.
#ifdef NDEBUG
inline void assert_no_session_lock(std::string_view) {}
#else
void assert_no_session_lock(std::string_view wait);
#endif

// A value guarded by a ranked mutex; the value is reached only through a held lock.
template <class T>
class Guarded {
 public:
  class Lock {
   public:
    explicit Lock(Guarded& g) : g_(&g), l_(g.m_) {}
    T& operator*() { return g_->v_; }
    T* operator->() { return &g_->v_; }

   private:
    Guarded* g_;
    std::unique_lock<RankedMutex> l_;
  };

  template <class... A>
  explicit Guarded(LockRank rank, A&&... a) : m_(rank), v_(std::forward<A>(a)...) {}

  Lock lock() { return Lock(*this); }

 private:
  RankedMutex m_;
  T v_;
};

}  // namespace tarnovell
