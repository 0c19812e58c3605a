// One connection on the HTTP CONNECT proxy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fd.h"
#include "socket_io.h"
#include "tor_client.h"

namespace tarnovell::tor {

inline constexpr std::size_t kHeadLineLimit = 8192;
inline constexpr int kHeadHeaderLimit = 32;

// Buffered reads of a request head from the client, under the head's deadline.
struct HeadReader {
  int fd = -1;
  Deadline deadline;
  std::array<char, 8192> buf{};
  std::size_t start = 0;
  std::size_t end = 0;
};

// Appends one line (up to and including its "\n") to line, reading at most kHeadLineLimit
// bytes. nullopt when the read fails or times out, the bytes are not UTF-8, or the limit was
// reached without a line feed; otherwise the byte count, 0 at the end of the stream.
std::optional<std::size_t> read_line_limited(HeadReader& reader, std::string& line);

struct ConnectTarget {
  std::string host;
  std::uint16_t port = 0;
};

// "host:port" split at the last colon, brackets stripped from the host; nullopt when there is
// no colon or the port is not a decimal number up to 65535 (one leading "+" allowed).
std::optional<ConnectTarget> parse_connect_target(std::string_view target);

// Serves one client to its end: the head within 10 s, the credential, the Tor stream, the relay.
void http_connect_session(Fd client, TorClient& tor, const std::string& credential);

}  // namespace tarnovell::tor
