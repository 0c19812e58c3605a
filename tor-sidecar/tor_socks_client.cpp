#include "tor_socks_client.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "socket_io.h"
#include "tor_socks_protocol.h"

namespace tarnovell::tor {

Expected<Fd, std::string> socks_connect_unix(const std::string& socket_path,
                                             const std::string& host, std::uint16_t port) {
  auto request = tor_socks_request(host, port);
  if (!request) return unexpected(std::string("Hostname zu lang"));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof addr.sun_path) {
    return unexpected(std::string("Pfad des Tor-Sockets zu lang"));
  }
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return unexpected(error_text(errno));
  int r;
  do {
    r = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return unexpected(error_text(errno));

  const Deadline none;
  std::string method(2, '\0');
  if (!write_all(fd.get(), kTorSocksGreeting) ||
      !read_exact(fd.get(), method.data(), method.size(), none) || !tor_socks_method_ok(method)) {
    return unexpected(std::string("Tor-SOCKS-Anmeldung fehlgeschlagen"));
  }
  if (!write_all(fd.get(), *request)) return unexpected(std::string("Tor-SOCKS-Antwort ungültig"));
  std::string reply;
  for (;;) {
    auto judged = judge_tor_socks_reply(reply);
    switch (judged.kind) {
      case TorSocksReply::Kind::Succeeded:
        return fd;
      case TorSocksReply::Kind::Refused:
        return unexpected("Tor-Verbindung fehlgeschlagen (SOCKS " + std::to_string(judged.code) +
                          ")");
      case TorSocksReply::Kind::Invalid:
        return unexpected(std::string("Tor-SOCKS-Antwort ungültig"));
      case TorSocksReply::Kind::More:
        break;
    }
    std::size_t have = reply.size();
    reply.resize(have + judged.more);
    if (!read_exact(fd.get(), reply.data() + have, judged.more, none)) {
      return unexpected(std::string("Tor-SOCKS-Antwort ungültig"));
    }
  }
}

}  // namespace tarnovell::tor
