// Test build of the sidecar: its "Tor" connects straight to local servers. Names ending in
// ".test" and "localhost" stand for 127.0.0.1, addresses are used as they are, anything else
// fails. Every request is appended to the file named by TARNOVELL_TEST_CONNECT_LOG.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <unistd.h>

#include "socket_io.h"
#include "tor_client.h"

namespace tarnovell::tor {

struct TorClient {
  std::mutex log_lock;
};

namespace {

void log_request(TorClient& client, const std::string& host, std::uint16_t port) {
  const char* path = std::getenv("TARNOVELL_TEST_CONNECT_LOG");
  if (!path) return;
  std::lock_guard<std::mutex> hold(client.log_lock);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "[%s]:%u\n", host.c_str(), port);
    std::fclose(f);
  }
}

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Expected<TorConfig, std::string> tor_config_from_dirs(const std::string& state_dir,
                                                      const std::string& cache_dir) {
  return TorConfig{state_dir, cache_dir};
}

Expected<std::shared_ptr<TorClient>, std::string> tor_create(const TorConfig&) {
  return std::make_shared<TorClient>();
}

std::optional<BootstrapStatus> tor_next_status(TorClient&) {
  return std::nullopt;
}

Expected<void, std::string> tor_bootstrap(TorClient&) {
  return {};
}

Expected<Fd, std::string> tor_connect(TorClient& client, const std::string& host,
                                      std::uint16_t port) {
  log_request(client, host, port);
  sockaddr_storage addr{};
  socklen_t len = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  std::string ip = (host == "localhost" || ends_with(host, ".test")) ? "127.0.0.1" : host;
  if (inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    len = sizeof *v4;
  } else if (inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    len = sizeof *v6;
  } else {
    return unexpected(std::string("unknown host"));
  }
  Fd fd(::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    return unexpected(error_text(errno));
  }
  return fd;
}

std::string tor_wait_ended(TorClient&) {
  for (;;) ::pause();
}

}  // namespace tarnovell::tor
