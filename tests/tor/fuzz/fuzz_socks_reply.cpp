// The SOCKS5 exchange with tor: a request is built for any host text a client may name (the
// address form only for a plain address), and tor's reply is judged without reading past it.
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tor_socks_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell::tor;
  if (size < 3) return 0;
  const std::uint16_t port = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
  std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::string_view host = input.substr(0, std::min<std::size_t>(data[2] * 2u, input.size()));
  input.remove_prefix(host.size());

  auto request = tor_socks_request(host, port);
  if (!request) {
    if (host.size() <= 255) std::abort();
  } else {
    const std::string& r = *request;
    if (r.size() < 7 || r.compare(0, 3, "\x05\x01\x00", 3) != 0) std::abort();
    if (static_cast<std::uint8_t>(r[r.size() - 2]) != (port >> 8) ||
        static_cast<std::uint8_t>(r[r.size() - 1]) != (port & 0xFF)) {
      std::abort();
    }
    std::string_view addr = std::string_view(r).substr(4, r.size() - 6);
    unsigned char want[16];
    const std::string text(host);
    switch (r[3]) {
      case '\x01':
      case '\x04': {
        const int family = r[3] == '\x01' ? AF_INET : AF_INET6;
        if (text.find('\0') != std::string::npos || inet_pton(family, text.c_str(), want) != 1 ||
            std::memcmp(want, addr.data(), addr.size()) != 0) {
          std::abort();
        }
        break;
      }
      case '\x03':
        if (addr.size() != host.size() + 1 || static_cast<std::uint8_t>(addr[0]) != host.size() ||
            addr.substr(1) != host) {
          std::abort();
        }
        break;
      default:
        std::abort();
    }
  }

  // Read the reply as the client does: only as many bytes as the judgement asks for.
  std::string got;
  for (;;) {
    auto judged = judge_tor_socks_reply(got);
    if (judged.kind == TorSocksReply::Kind::Refused && judged.code == 0) std::abort();
    if (judged.kind == TorSocksReply::Kind::Succeeded) {
      if (got.size() < 7 || got[0] != '\x05' || got[1] != '\x00') std::abort();
      break;
    }
    if (judged.kind != TorSocksReply::Kind::More) break;
    if (judged.more == 0) std::abort();
    if (judged.more > input.size()) break;
    got.append(input.substr(0, judged.more));
    input.remove_prefix(judged.more);
  }
  return 0;
}
