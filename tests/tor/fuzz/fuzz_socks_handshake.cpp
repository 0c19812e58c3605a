// SOCKS5 handshakes from any local client: the handshake never crashes, never asks for more than
// one length byte allows, and reaches a connect request only after the method choice and a
// successful authentication.
#include <cstdlib>
#include <string>

#include "socks_handshake.h"
#include "words.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tarnovell::tor::SocksHandshake;
  const std::string password = "00112233445566778899aabbccddeeff";
  std::string_view input(reinterpret_cast<const char*>(data), size);
  SocksHandshake hs(password);
  std::string reply, written;
  bool authenticated = false;
  for (;;) {
    std::size_t n = hs.need();
    if (n == 0 || n > 255) std::abort();
    if (n > input.size()) return 0;
    auto step = hs.feed(input.substr(0, n), reply);
    input.remove_prefix(n);
    written += reply;
    if (step == SocksHandshake::Step::Authenticated) {
      if (authenticated || written != std::string("\x05\x02\x01\x00", 4)) std::abort();
      authenticated = true;
    }
    if (step == SocksHandshake::Step::Close) return 0;
    if (step == SocksHandshake::Step::Done) break;
  }
  if (!authenticated || written != std::string("\x05\x02\x01\x00", 4)) std::abort();
  if (!tarnovell::tor::is_utf8(hs.request().host)) std::abort();
  return 0;
}
