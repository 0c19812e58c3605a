#include "device/sim_bus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace tarnovell::testing {
namespace {

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

std::optional<hw::ReportChannel> connect_socket(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return std::nullopt;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  auto s = std::make_shared<Socket>();
  s->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s->fd < 0 || ::connect(s->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return std::nullopt;
  }
  hw::ReportChannel ch;
  ch.write = [s](const hw::HidReport& r) {
    return ::send(s->fd, r.data(), r.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(r.size());
  };
  ch.read = [s]() -> std::optional<hw::HidReport> {
    hw::HidReport r{};
    std::size_t got = 0;
    while (got < r.size()) {
      ssize_t n = ::recv(s->fd, r.data() + got, r.size() - got, 0);
      if (n <= 0) return std::nullopt;
      got += static_cast<std::size_t>(n);
    }
    return r;
  };
  ch.close = [s] { ::shutdown(s->fd, SHUT_RDWR); };
  return ch;
}

}  // namespace

hw::HidBus simulator_bus(std::string dir) {
  hw::HidBus bus;
  bus.enumerate = [dir]() -> std::optional<std::vector<hw::HidInterface>> {
    std::error_code ec;
    std::vector<hw::HidInterface> out;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      if (e.path().extension() == ".sock") {
        out.push_back({e.path().string(), hw::kLedgerVendorId, hw::kLedgerUsagePage});
      }
    }
    if (ec) return std::nullopt;
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return out;
  };
  bus.open = connect_socket;
  return bus;
}

}  // namespace tarnovell::testing
