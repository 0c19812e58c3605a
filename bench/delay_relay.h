// A TCP relay on 127.0.0.1 that holds every chunk for a fixed time in each direction, as a
// remote server's link would (a 50 ms round trip at 25 ms each way), in user space since the
// kernel may have no netem. Each connection gets a connection to `upstream`; the relay's threads
// are joined when it is destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnovell::bench {

class DelayRelay {
 public:
  DelayRelay(std::uint16_t upstream, std::chrono::milliseconds delay)
      : upstream_(upstream), delay_(delay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 16);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_ = std::thread([this] { accept_loop(); });
  }
  ~DelayRelay() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    accept_.join();
    for (auto& c : links_) {
      ::shutdown(c->client, SHUT_RDWR);
      ::shutdown(c->server, SHUT_RDWR);
    }
    for (auto& t : threads_) t.join();
    for (auto& c : links_) {
      ::close(c->client);
      ::close(c->server);
    }
  }
  DelayRelay(const DelayRelay&) = delete;
  DelayRelay& operator=(const DelayRelay&) = delete;

  std::string url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };
  struct Direction {
    std::mutex m;
    std::condition_variable cv;
    std::deque<Chunk> queue;
    bool closed = false;
  };
  struct Link {
    int client = -1;
    int server = -1;
    Direction up, down;
  };

  void accept_loop() {
    for (;;) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(upstream_);
      ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a);
      const int one = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto link = std::make_unique<Link>();
      link->client = client;
      link->server = server;
      Link* l = link.get();
      links_.push_back(std::move(link));
      threads_.emplace_back([this, l] { read_into(l->client, l->up); });
      threads_.emplace_back([this, l] { write_from(l->up, l->server); });
      threads_.emplace_back([this, l] { read_into(l->server, l->down); });
      threads_.emplace_back([this, l] { write_from(l->down, l->client); });
    }
  }

  void read_into(int fd, Direction& d) {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      std::lock_guard lock(d.m);
      if (n <= 0) {
        d.closed = true;
        d.cv.notify_all();
        return;
      }
      d.queue.push_back({Clock::now() + delay_, std::string(buf, static_cast<std::size_t>(n))});
      d.cv.notify_all();
    }
  }

  void write_from(Direction& d, int fd) {
    for (;;) {
      Chunk c;
      {
        std::unique_lock lock(d.m);
        d.cv.wait(lock, [&] { return !d.queue.empty() || d.closed; });
        if (d.queue.empty()) {
          ::shutdown(fd, SHUT_WR);
          return;
        }
        c = std::move(d.queue.front());
        d.queue.pop_front();
      }
      std::this_thread::sleep_until(c.due);
      for (std::size_t off = 0; off < c.bytes.size();) {
        const ssize_t n = ::send(fd, c.bytes.data() + off, c.bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<std::size_t>(n);
      }
    }
  }

  std::uint16_t upstream_;
  std::chrono::milliseconds delay_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread accept_;
  std::vector<std::unique_ptr<Link>> links_;
  std::vector<std::thread> threads_;
};

}  // namespace tarnovell::bench
