// A loopback TCP server for tests: each accepted connection gets the next scripted answer
// (bytes, then close), and the request head it sent is kept for the test to look at. A
// connection may carry a proxy's CONNECT answer and then the server's.
#pragma once

#include <poll.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace tarnovell::net::testing {

class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<std::string> answers, const char* address = "127.0.0.1")
      : answers_(std::move(answers)), listener_(address) {
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedServer() {
    listener_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return listener_.port(); }
  std::vector<std::string> requests() {
    std::lock_guard lock(m_);
    return requests_;
  }

 private:
  void run() {
    for (const auto& answer : answers_) {
      int c = listener_.accept();
      if (c < 0) return;
      std::string head;
      char ch;
      while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0 || ::recv(c, &ch, 1, 0) != 1) break;
        head.push_back(ch);
      }
      {
        std::lock_guard lock(m_);
        requests_.push_back(head);
      }
      send_all(c, answer);
      ::shutdown(c, SHUT_WR);
      // Whatever else the client sends (a body, a request after a proxy answer) is read until it
      // closes: closing with unread bytes would reset the connection before it read the answer.
      char sink[4096];
      for (pollfd p{c, POLLIN, 0}; ::poll(&p, 1, 2000) > 0;)
        if (::recv(c, sink, sizeof sink, 0) <= 0) break;
      ::close(c);
    }
  }

  std::vector<std::string> answers_;
  LoopbackListener listener_;
  std::thread thread_;
  std::mutex m_;
  std::vector<std::string> requests_;
};

}  // namespace tarnovell::net::testing
