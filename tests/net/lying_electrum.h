// A lying Electrum server for tests: a loopback proxy in front of the chain server's Electrum
// port that rewrites the results of one method as the test tells it.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace tarnovell::net::testing {

class LyingElectrum {
 public:
  // The rewrite gets the request's params and the result, and changes the result in place.
  using Rewrite = std::function<void(const nlohmann::json& params, nlohmann::json& result)>;

  LyingElectrum(std::uint16_t upstream, std::string method, Rewrite rewrite)
      : upstream_(upstream), method_(std::move(method)), rewrite_(std::move(rewrite)) {
    accept_ = std::thread([this] { run(); });
  }
  ~LyingElectrum() {
    listener_.stop();
    accept_.join();
    for (auto& t : relays_) t.join();
  }
  std::string url() const { return "tcp://127.0.0.1:" + std::to_string(listener_.port()); }

 private:
  static bool read_line(int fd, std::string& buf, std::string& line) {
    for (;;) {
      auto nl = buf.find('\n');
      if (nl != std::string::npos) {
        line = buf.substr(0, nl);
        buf.erase(0, nl + 1);
        return true;
      }
      char tmp[65536];
      ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
      if (n <= 0) return false;
      buf.append(tmp, static_cast<std::size_t>(n));
    }
  }
  void run() {
    for (;;) {
      int client = listener_.accept();
      if (client < 0) return;
      int server = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(upstream_);
      ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a);
      auto calls =
          std::make_shared<std::pair<std::mutex, std::map<std::uint64_t, nlohmann::json>>>();
      relays_.emplace_back([=, this] {
        std::string buf, line;
        while (read_line(client, buf, line)) {
          auto parsed = nlohmann::json::parse(line, nullptr, false);
          // A batch is read request by request, as the server reads it.
          for (const auto& req : parsed.is_array() ? parsed : nlohmann::json::array({parsed})) {
            if (req.is_object() && req.value("method", "") == method_) {
              std::lock_guard lock(calls->first);
              calls->second[req["id"].get<std::uint64_t>()] = req["params"];
            }
          }
          send_all(server, line + "\n");
        }
        ::shutdown(server, SHUT_WR);
      });
      relays_.emplace_back([=, this] {
        std::string buf, line;
        while (read_line(server, buf, line)) {
          auto parsed = nlohmann::json::parse(line, nullptr, false);
          bool rewritten = false;
          auto rewrite = [&](nlohmann::json& reply) {
            if (reply.is_object() && reply.contains("id") && reply["id"].is_number_unsigned()) {
              std::lock_guard lock(calls->first);
              auto it = calls->second.find(reply["id"].get<std::uint64_t>());
              if (it != calls->second.end() && reply.contains("result")) {
                rewrite_(it->second, reply["result"]);
                rewritten = true;
              }
            }
          };
          if (parsed.is_array()) {
            for (auto& reply : parsed) rewrite(reply);
          } else {
            rewrite(parsed);
          }
          if (rewritten) line = parsed.dump();
          send_all(client, line + "\n");
        }
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
        ::close(server);
      });
    }
  }

  std::uint16_t upstream_;
  std::string method_;
  Rewrite rewrite_;
  LoopbackListener listener_;
  std::thread accept_;
  std::vector<std::thread> relays_;
};

}  // namespace tarnovell::net::testing
