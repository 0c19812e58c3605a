// The sidecar as the controller of its tor daemon: whole messages read from the control
// connection, and paths written as tor's configuration values.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "socket_io.h"
#include "tor_control_reply.h"

namespace tarnovell::tor {

// Reads messages from a control connection.
class ControlReader {
 public:
  explicit ControlReader(int fd) : fd_(fd) {}
  // The next message; nullopt at the end of the stream, on an error, when tor broke the
  // protocol, or when the deadline passed.
  std::optional<ControlMessage> next(const Deadline& deadline);
  // True once tor sent something that is not its control protocol.
  bool broken() const { return parser_.broken(); }

 private:
  int fd_;
  ControlReplyParser parser_;
  std::deque<ControlMessage> ready_;
};

// A path as a double-quoted configuration value, with backslash and quote escaped.
std::string quote_config_value(std::string_view path);

}  // namespace tarnovell::tor
