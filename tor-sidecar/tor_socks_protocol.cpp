#include "tor_socks_protocol.h"

#include <arpa/inet.h>

namespace tarnovell::tor {

bool tor_socks_method_ok(std::string_view reply) {
  return reply.size() == 2 && reply[0] == '\x05' && reply[1] == '\x00';
}

std::optional<std::string> tor_socks_request(std::string_view host, std::uint16_t port) {
  std::string req("\x05\x01\x00", 3);
  unsigned char a[16];
  // inet_pton reads a C string: a name with a NUL byte in it must not pass for its prefix.
  const std::string text(host);
  const bool plain = text.find('\0') == std::string::npos;
  if (plain && inet_pton(AF_INET, text.c_str(), a) == 1) {
    req.push_back('\x01');
    req.append(reinterpret_cast<char*>(a), 4);
  } else if (plain && inet_pton(AF_INET6, text.c_str(), a) == 1) {
    req.push_back('\x04');
    req.append(reinterpret_cast<char*>(a), 16);
  } else {
    if (host.size() > 255) return std::nullopt;
    req.push_back('\x03');
    req.push_back(static_cast<char>(host.size()));
    req.append(host);
  }
  req.push_back(static_cast<char>(port >> 8));
  req.push_back(static_cast<char>(port & 0xFF));
  return req;
}

TorSocksReply judge_tor_socks_reply(std::string_view got) {
  using Kind = TorSocksReply::Kind;
  auto more = [&](std::size_t total) -> TorSocksReply {
    if (got.size() < total) return {Kind::More, total - got.size(), 0};
    if (got.size() == total) return {Kind::Succeeded, 0, 0};
    return {Kind::Invalid, 0, 0};
  };
  if (got.size() < 4) return more(4);
  if (got[0] != '\x05') return {Kind::Invalid, 0, 0};
  if (got[1] != '\x00') return {Kind::Refused, 0, static_cast<std::uint8_t>(got[1])};
  switch (got[3]) {
    case '\x01':
      return more(4 + 4 + 2);
    case '\x04':
      return more(4 + 16 + 2);
    case '\x03':
      if (got.size() < 5) return more(5);
      return more(5 + static_cast<std::uint8_t>(got[4]) + 2u);
    default:
      return {Kind::Invalid, 0, 0};
  }
}

}  // namespace tarnovell::tor
