#include "socks_proxy.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdint>

#include "credentials.h"
#include "relay.h"
#include "socket_io.h"
#include "words.h"

namespace tarnovell::tor {

namespace {

using namespace std::string_view_literals;

constexpr auto kMethodChosen = "\x05\x02"sv;
constexpr auto kNoMethod = "\x05\xff"sv;
constexpr auto kAuthOk = "\x01\x00"sv;
constexpr auto kAuthFailed = "\x01\x01"sv;
constexpr auto kNotSupported = "\x05\x07\x00\x01\x00\x00\x00\x00\x00\x00"sv;
constexpr auto kUnreachable = "\x05\x04\x00\x01\x00\x00\x00\x00\x00\x00"sv;
constexpr auto kSucceeded = "\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00"sv;

struct Request {
  std::string host;
  std::uint16_t port = 0;
};

bool read_field(int fd, std::string& out, std::size_t n, const Deadline& deadline) {
  out.assign(n, '\0');
  return n == 0 || read_exact(fd, out.data(), n, deadline);
}

// The handshake up to the connect request; nullopt when the connection is to be closed.
std::optional<Request> handshake(int fd, const std::string& password, const Deadline& deadline) {
  std::uint8_t head[2];
  if (!read_exact(fd, head, 2, deadline) || head[0] != 5) return std::nullopt;
  std::string methods;
  if (!read_field(fd, methods, head[1], deadline)) return std::nullopt;
  if (methods.find('\x02') == std::string::npos) {
    write_all(fd, kNoMethod);
    return std::nullopt;
  }
  if (!write_all(fd, kMethodChosen)) return std::nullopt;

  std::uint8_t auth[2];
  std::string user, pass;
  std::uint8_t plen = 0;
  if (!read_exact(fd, auth, 2, deadline) || !read_field(fd, user, auth[1], deadline) ||
      !read_exact(fd, &plen, 1, deadline) || !read_field(fd, pass, plen, deadline)) {
    return std::nullopt;
  }
  // A password that is not UTF-8 is compared as the empty text, which never matches.
  std::string_view given = is_utf8(pass) ? std::string_view(pass) : std::string_view();
  bool user_ok = user == kProxyUser;
  bool pass_ok = ct_eq(given, password);
  if (auth[0] != 1 || !user_ok || !pass_ok) {
    write_all(fd, kAuthFailed);
    return std::nullopt;
  }
  if (!write_all(fd, kAuthOk)) return std::nullopt;

  std::uint8_t req[4];
  if (!read_exact(fd, req, 4, deadline)) return std::nullopt;
  if (req[0] != 5 || req[1] != 1) {
    write_all(fd, kNotSupported);
    return std::nullopt;
  }
  Request out;
  switch (req[3]) {
    case 1: {
      std::uint8_t a[4];
      char text[INET_ADDRSTRLEN];
      if (!read_exact(fd, a, 4, deadline) || !inet_ntop(AF_INET, a, text, sizeof text)) {
        return std::nullopt;
      }
      out.host = text;
      break;
    }
    case 3: {
      std::uint8_t len = 0;
      if (!read_exact(fd, &len, 1, deadline) || !read_field(fd, out.host, len, deadline) ||
          !is_utf8(out.host)) {
        return std::nullopt;
      }
      break;
    }
    case 4: {
      std::uint8_t a[16];
      char text[INET6_ADDRSTRLEN];
      if (!read_exact(fd, a, 16, deadline) || !inet_ntop(AF_INET6, a, text, sizeof text)) {
        return std::nullopt;
      }
      out.host = text;
      break;
    }
    default:
      return std::nullopt;
  }
  std::uint8_t port[2];
  if (!read_exact(fd, port, 2, deadline)) return std::nullopt;
  out.port = static_cast<std::uint16_t>(port[0] << 8 | port[1]);
  return out;
}

}  // namespace

void socks_session(Fd client, TorClient& tor, const std::string& password) {
  auto request = handshake(client.get(), password, deadline_in(std::chrono::seconds(10)));
  if (!request) return;
  auto stream = tor_connect(tor, request->host, request->port);
  if (!stream) {
    write_all(client.get(), kUnreachable);
    return;
  }
  if (!write_all(client.get(), kSucceeded)) return;
  relay(client.get(), stream->get());
}

}  // namespace tarnovell::tor
