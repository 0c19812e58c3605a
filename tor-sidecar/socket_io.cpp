#include "socket_io.h"

#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

namespace tarnovell::tor {

Deadline deadline_in(std::chrono::milliseconds d) {
  return std::chrono::steady_clock::now() + d;
}

namespace {

// Waits until fd is readable; false when the deadline passed or poll failed.
bool wait_readable(int fd, const Deadline& deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      // Round up so a wait never ends a hair before the deadline and spins.
      timeout = static_cast<int>(left.count()) + 1;
    }
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeout);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

}  // namespace

long read_some(int fd, void* buf, std::size_t n, const Deadline& deadline) {
  for (;;) {
    if (deadline && !wait_readable(fd, deadline)) return -1;
    ssize_t r = ::read(fd, buf, n);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EINTR || errno == EAGAIN) continue;
    return -1;
  }
}

bool read_exact(int fd, void* buf, std::size_t n, const Deadline& deadline) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    long r = read_some(fd, p, n, deadline);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t r = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (r < 0 && errno == ENOTSOCK) r = ::write(fd, data.data(), data.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(r));
  }
  return true;
}

Expected<Listener, std::string> bind_loopback_listener() {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return unexpected(error_text(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd.get(), 1024) != 0) {
    return unexpected(error_text(errno));
  }
  socklen_t len = sizeof addr;
  // Not being able to read back our own address is a broken system, not a start-up error.
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) std::abort();
  return Listener{std::move(fd), ntohs(addr.sin_port)};
}

bool is_loopback_peer(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(peer);
    return (ntohl(a.sin_addr.s_addr) >> 24) == 127;
  }
  if (peer.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(peer);
    return IN6_IS_ADDR_LOOPBACK(&a.sin6_addr);
  }
  return false;
}

std::string error_text(int err) {
  char buf[256];
  return std::string(::strerror_r(err, buf, sizeof buf));
}

}  // namespace tarnovell::tor
