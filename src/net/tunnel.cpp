#include "net/tunnel.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "base/utf8.h"
#include "net/http_message.h"

namespace tarnovell::net {
namespace {

using Steady = std::chrono::steady_clock;

std::mutex& allow_mutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& allow_list() {
  static std::set<std::string> s;
  return s;
}
std::mutex& failure_mutex() {
  static std::mutex m;
  return m;
}
std::map<SocketAddress, MonoTime>& failures() {
  static std::map<SocketAddress, MonoTime> m;
  return m;
}
// One listener: its limits and how many of its connections are open.
struct Listener {
  TunnelLimits limits;
  std::atomic<std::size_t> open{0};
};

void answer(Stream& s, std::string_view text) {
  (void)s.write_all(text, Steady::now() + Millis(2'000));
}

// Copies both ways until either side ends or nothing moved for the idle time-out.
void relay(int a, int b, Millis idle) {
  std::uint8_t buf[16384];
  bool a_open = true, b_open = true;
  while (a_open || b_open) {
    pollfd p[2] = {{a, static_cast<short>(a_open ? POLLIN : 0), 0},
                   {b, static_cast<short>(b_open ? POLLIN : 0), 0}};
    int r = ::poll(p, 2, static_cast<int>(idle.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;  // idle or broken
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int from = i == 0 ? a : b, to = i == 0 ? b : a;
      ssize_t n = ::recv(from, buf, sizeof buf, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        ::shutdown(to, SHUT_WR);
        (i == 0 ? a_open : b_open) = false;
        if (n < 0) return;
        continue;
      }
      // Blocking write of the whole piece (with poll on the non-blocking socket).
      for (ssize_t off = 0; off < n;) {
        ssize_t w = ::send(to, buf + off, static_cast<std::size_t>(n - off), MSG_NOSIGNAL);
        if (w > 0) {
          off += w;
          continue;
        }
        if (w < 0 && (errno == EINTR)) continue;
        if (w < 0 && errno == EAGAIN) {
          pollfd q{to, POLLOUT, 0};
          if (::poll(&q, 1, static_cast<int>(idle.count())) <= 0) return;
          continue;
        }
        return;
      }
    }
  }
}

void session(int client_fd, const TunnelLimits& limits) {
  auto client = stream_from_fd(client_fd);
  const auto head_deadline = Steady::now() + limits.head_timeout;
  std::string head;
  bool complete = false;
  while (head.size() < kTunnelHeadLimit) {
    std::uint8_t c;
    auto r = client->read_some({&c, 1}, head_deadline);
    if (!r || *r == 0) break;
    head.push_back(static_cast<char>(c));
    if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) {
      complete = true;
      break;
    }
  }
  auto target = complete ? parse_tunnel_head(head) : std::nullopt;
  if (!target) return answer(*client, "HTTP/1.1 400 Bad Request\r\n\r\n");
  {
    std::lock_guard lock(allow_mutex());
    if (!allow_list().contains(*target)) {
      return answer(*client, "HTTP/1.1 403 Forbidden\r\n\r\n");
    }
  }
  auto endpoint = parse_endpoint("tcp://" + *target);
  if (!endpoint) return answer(*client, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
  auto addresses = resolve(*endpoint);
  if (!addresses) return answer(*client, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
  std::stable_sort(addresses->begin(), addresses->end(),
                   [&](const SocketAddress& x, const SocketAddress& y) {
                     return !recently_failed(x, limits.clock) && recently_failed(y, limits.clock);
                   });
  for (const auto& a : *addresses) {
    auto server = connect_address(a, kTunnelConnectTimeout);
    if (!server) {
      std::lock_guard lock(failure_mutex());
      failures()[a] = limits.clock.now();
      continue;
    }
    {
      std::lock_guard lock(failure_mutex());
      failures().erase(a);
    }
    if (!client->write_all(std::string_view("HTTP/1.1 200 OK\r\n\r\n"),
                           Steady::now() + Millis(4'000)))
      return;
    relay(socket_fd(*client), socket_fd(**server), limits.idle_timeout);
    return;
  }
  answer(*client, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
}

void accept_loop(int fd, std::shared_ptr<Listener> l) {
  for (;;) {
    int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;  // EINTR and the rest: go on
    if (l->open.load() >= l->limits.max_connections) {
      ::close(c);
      continue;
    }
    l->open++;
    try {
      std::thread([c, l] {
        session(c, l->limits);
        l->open--;
      }).detach();
    } catch (...) {
      l->open--;
      ::close(c);
    }
  }
}

}  // namespace

std::optional<std::string> parse_tunnel_head(std::string_view head) {
  if (!utf8_decode(head)) return std::nullopt;
  std::string_view line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  auto sp = line.find(' ');
  if (sp == std::string_view::npos || line.substr(0, sp) != "CONNECT") return std::nullopt;
  std::string_view target = line.substr(sp + 1);
  target = target.substr(0, target.find(' '));
  if (target.empty()) return std::nullopt;
  auto colon = target.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view port = target.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != port.npos ||
      std::stoul(std::string(port)) > 65535)
    return std::nullopt;
  return ascii_lower(target);
}

bool recently_failed(const SocketAddress& address, const Clock& clock) {
  std::lock_guard lock(failure_mutex());
  auto it = failures().find(address);
  return it != failures().end() && clock.now() - it->second < kTunnelFailureMemory;
}

void allow_tunnel_target(const std::string& key) {
  std::lock_guard lock(allow_mutex());
  allow_list().insert(ascii_lower(key));
}

std::optional<std::uint16_t> start_tunnel_listener(const TunnelLimits& limits) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  int one = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(fd, 128) < 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) < 0) {
    ::close(fd);
    return std::nullopt;
  }
  auto l = std::make_shared<Listener>();
  l->limits = limits;
  try {
    std::thread t([fd, l] { accept_loop(fd, l); });
    pthread_setname_np(t.native_handle(), "tarnovell-tunnel");
    t.detach();
  } catch (...) {
    ::close(fd);
    return std::nullopt;
  }
  return ntohs(a.sin_port);
}

std::optional<std::uint16_t> start_tunnel() {
  static const std::optional<std::uint16_t> port = start_tunnel_listener(TunnelLimits{});
  return port;
}

}  // namespace tarnovell::net
