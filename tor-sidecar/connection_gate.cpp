#include "connection_gate.h"

#include <sys/socket.h>

#include <algorithm>

namespace tarnovell::tor {

std::uint64_t ConnectionGate::begin(int fd) {
  std::lock_guard<std::mutex> hold(lock_);
  while (!handshakes_.empty() && handshakes_.size() >= slots_) {
    ::shutdown(handshakes_.front().second, SHUT_RDWR);
    handshakes_.pop_front();
  }
  const std::uint64_t id = next_id_++;
  handshakes_.emplace_back(id, fd);
  return id;
}

bool ConnectionGate::authenticated(std::uint64_t id) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = std::find_if(handshakes_.begin(), handshakes_.end(),
                         [id](const auto& h) { return h.first == id; });
  if (it == handshakes_.end()) return false;
  handshakes_.erase(it);
  if (permits_ <= 0) return false;
  --permits_;
  sessions_.insert(id);
  return true;
}

void ConnectionGate::end(std::uint64_t id) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = std::find_if(handshakes_.begin(), handshakes_.end(),
                         [id](const auto& h) { return h.first == id; });
  if (it != handshakes_.end()) handshakes_.erase(it);
  if (sessions_.erase(id) > 0) ++permits_;
}

}  // namespace tarnovell::tor
