// The head of a request on the HTTP CONNECT proxy: its lines, the credential check and the
// target. Pure apart from the byte source it is given, so it can be fed from a socket or a test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnovell::tor {

inline constexpr std::size_t kHeadLineLimit = 8192;
inline constexpr int kHeadHeaderLimit = 32;

// Gives up to n bytes into buf: the count, 0 at the end of the stream, or -1 on an error or when
// the head's time is up.
using ByteSource = std::function<long(char* buf, std::size_t n)>;

// Buffered reads of a head. Bytes read past the head stay in the buffer and are never used.
struct HeadReader {
  ByteSource source;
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

// Reads a head: "CONNECT target ...", at most 32 header lines up to an empty one, one of them
// "Proxy-Authorization" equal to credential. The target, or nullopt for every kind of
// rejection (the caller answers 407).
std::optional<ConnectTarget> read_connect_head(HeadReader& reader, std::string_view credential);

}  // namespace tarnovell::tor
