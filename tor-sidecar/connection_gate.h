// The budgets of proxy connections, shared by both listeners. A new connection holds one of a
// few handshake slots until it authenticates; when all are taken, the oldest handshake is cut
// off to make room, so idle or slow clients cannot keep the application out. Only a client that
// gave the run's credential takes one of the session permits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace tarnovell::tor {

class ConnectionGate {
 public:
  ConnectionGate(std::size_t handshake_slots, int session_permits)
      : slots_(handshake_slots), permits_(session_permits) {}
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Registers a just-accepted connection as handshaking and gives its id. The socket must stay
  // open until end(id): cutting a handshake off shuts its socket down, which ends its reads.
  std::uint64_t begin(int fd);
  // The connection authenticated: it leaves the handshake slots for a session permit. False
  // when it was cut off meanwhile or every permit is taken; the session then closes.
  bool authenticated(std::uint64_t id);
  // The connection is done with (before its socket is closed): frees what it holds.
  void end(std::uint64_t id);

 private:
  std::mutex lock_;
  std::size_t slots_;
  int permits_;
  std::uint64_t next_id_ = 0;
  std::deque<std::pair<std::uint64_t, int>> handshakes_;  // id and socket, oldest first
  std::unordered_set<std::uint64_t> sessions_;
};

// One connection's place at the gate, given back when it goes away.
class Admission {
 public:
  Admission(ConnectionGate& gate, int fd) : gate_(gate), id_(gate.begin(fd)) {}
  ~Admission() { gate_.end(id_); }
  Admission(const Admission&) = delete;
  Admission& operator=(const Admission&) = delete;

  bool authenticated() { return gate_.authenticated(id_); }

 private:
  ConnectionGate& gate_;
  std::uint64_t id_;
};

}  // namespace tarnovell::tor
