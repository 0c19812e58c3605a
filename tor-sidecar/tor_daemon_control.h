// The sidecar as the controller of its tor daemon: the parts of tor's control protocol it
// speaks (reading lines and replies, and the bootstrap status reports).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "socket_io.h"
#include "tor_client.h"

namespace tarnovell::tor {

// Reads "\r\n"-ended lines from a control connection.
class ControlReader {
 public:
  explicit ControlReader(int fd) : fd_(fd) {}
  // The next line without its line end; nullopt at the end of the stream, on an error or when
  // the deadline passed.
  std::optional<std::string> next_line(const Deadline& deadline);

 private:
  int fd_;
  std::string buf_;
};

// True for a line of an asynchronous event ("650").
bool is_event_line(std::string_view line);
// True for the last line of a reply ("NNN " followed by text, or exactly "NNN").
bool is_final_reply_line(std::string_view line);
// True when a reply's final line reports success ("250").
bool reply_ok(const std::vector<std::string>& reply);

// The bootstrap report in a STATUS_CLIENT event or in the answer to GETINFO
// status/bootstrap-phase ("... BOOTSTRAP PROGRESS=53 TAG=... ..."), with the percentage as tor
// wrote it; nullopt for anything else.
std::optional<BootstrapStatus> parse_bootstrap_status(std::string_view text);

// A path as a double-quoted configuration value, with backslash and quote escaped.
std::string quote_config_value(std::string_view path);

}  // namespace tarnovell::tor
