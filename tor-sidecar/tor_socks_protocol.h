// The bytes of the sidecar's SOCKS5 exchange with tor, without I/O: the greeting and connect
// request it sends and the judgement of tor's replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnovell::tor {

// No authentication: tor's socket lies in the 0700 state directory.
inline constexpr std::string_view kTorSocksGreeting{"\x05\x01\x00", 3};

// True for tor's answer to the greeting that lets the request follow (05 00).
bool tor_socks_method_ok(std::string_view reply);

// The connect request for host and port: an IPv4 or IPv6 address in text goes as an address,
// anything else as a name. nullopt for a name over 255 bytes.
std::optional<std::string> tor_socks_request(std::string_view host, std::uint16_t port);

struct TorSocksReply {
  enum class Kind { More, Succeeded, Refused, Invalid };
  Kind kind = Kind::More;
  std::size_t more = 0;   // More: how many bytes to read before judging again
  std::uint8_t code = 0;  // Refused: tor's reply code
};

// Judges tor's reply to the connect request from the bytes read of it so far (none at first).
// Succeeded once the whole reply with its bound address is there, so the stream that follows is
// left unread.
TorSocksReply judge_tor_socks_reply(std::string_view got);

}  // namespace tarnovell::tor
