// Blocking socket reads and writes with an optional deadline, and the loopback listeners.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "fd.h"

namespace tarnovell::tor {

// A point on the monotonic clock after which a handshake is abandoned; none means no limit.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

Deadline deadline_in(std::chrono::milliseconds d);

// Reads up to n bytes: the count, 0 at the end of the stream, or -1 on an error or when the
// deadline passed first.
long read_some(int fd, void* buf, std::size_t n, const Deadline& deadline);

// Reads exactly n bytes; false on an error, the end of the stream or the deadline.
bool read_exact(int fd, void* buf, std::size_t n, const Deadline& deadline);

// Writes all of data; false on an error. Never raises SIGPIPE.
bool write_all(int fd, std::string_view data);

struct Listener {
  Fd fd;
  std::uint16_t port = 0;
};

// A TCP listener on 127.0.0.1 with a port the system picks; the error is the system's text.
Expected<Listener, std::string> bind_loopback_listener();

// True when the peer address is IPv4 127.0.0.0/8 or IPv6 ::1.
bool is_loopback_peer(const sockaddr_storage& peer);

// The system's description of an error number.
std::string error_text(int err);

}  // namespace tarnovell::tor
