#include "tor_socks_client.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "socket_io.h"

namespace tarnovell::tor {

namespace {

std::string request_for(const std::string& host, std::uint16_t port) {
  std::string req("\x05\x01\x00", 3);
  unsigned char a[16];
  if (inet_pton(AF_INET, host.c_str(), a) == 1) {
    req.push_back('\x01');
    req.append(reinterpret_cast<char*>(a), 4);
  } else if (inet_pton(AF_INET6, host.c_str(), a) == 1) {
    req.push_back('\x04');
    req.append(reinterpret_cast<char*>(a), 16);
  } else {
    req.push_back('\x03');
    req.push_back(static_cast<char>(host.size()));
    req.append(host);
  }
  req.push_back(static_cast<char>(port >> 8));
  req.push_back(static_cast<char>(port & 0xFF));
  return req;
}

}  // namespace

Expected<Fd, std::string> socks_connect_unix(const std::string& socket_path,
                                             const std::string& host, std::uint16_t port) {
  if (host.size() > 255) return unexpected(std::string("Hostname zu lang"));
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
  unsigned char reply[4];
  if (!write_all(fd.get(), std::string_view("\x05\x01\x00", 3)) ||
      !read_exact(fd.get(), reply, 2, none) || reply[0] != 5 || reply[1] != 0) {
    return unexpected(std::string("Tor-SOCKS-Anmeldung fehlgeschlagen"));
  }
  if (!write_all(fd.get(), request_for(host, port)) || !read_exact(fd.get(), reply, 4, none) ||
      reply[0] != 5) {
    return unexpected(std::string("Tor-SOCKS-Antwort ungültig"));
  }
  if (reply[1] != 0) {
    return unexpected("Tor-Verbindung fehlgeschlagen (SOCKS " + std::to_string(reply[1]) + ")");
  }
  // Skip the bound address tor reports.
  std::size_t rest = 0;
  if (reply[3] == 1) {
    rest = 4 + 2;
  } else if (reply[3] == 4) {
    rest = 16 + 2;
  } else if (reply[3] == 3) {
    unsigned char len = 0;
    if (!read_exact(fd.get(), &len, 1, none)) {
      return unexpected(std::string("Tor-SOCKS-Antwort ungültig"));
    }
    rest = len + 2u;
  } else {
    return unexpected(std::string("Tor-SOCKS-Antwort ungültig"));
  }
  char skip[258];
  if (!read_exact(fd.get(), skip, rest, none)) {
    return unexpected(std::string("Tor-SOCKS-Antwort ungültig"));
  }
  return fd;
}

}  // namespace tarnovell::tor
