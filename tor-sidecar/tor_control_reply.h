// tor's control connection cut into whole messages, without I/O: replies to our commands and
// asynchronous events ("650"), with their mid lines ("NNN-"), data lines ("NNN+" and the data up
// to "."), and end lines ("NNN " or a bare "NNN").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovell::tor {

struct ControlMessage {
  bool event = false;              // an asynchronous event, not the answer to a command
  std::vector<std::string> lines;  // without line ends; data lines without their dot escape
};

// True when a reply's last line reports success ("250").
bool reply_ok(const std::vector<std::string>& reply);

class ControlReplyParser {
 public:
  // Longest line and largest message taken; more breaks the stream.
  static constexpr std::size_t kLineLimit = 64 * 1024;
  static constexpr std::size_t kMessageLimit = 1024 * 1024;

  // Takes bytes as they come; each message completed is appended to out. False once the stream
  // is broken (a line that is not a reply line, or over a limit); nothing is taken after that.
  bool feed(std::string_view bytes, std::vector<ControlMessage>& out);
  bool broken() const { return broken_; }

 private:
  struct Building {
    ControlMessage message;
    std::size_t size = 0;
  };
  bool take_line(std::string line, std::vector<ControlMessage>& out);

  std::string partial_;
  Building reply_;
  Building event_;
  Building* data_owner_ = nullptr;  // the message whose data block is open
  bool broken_ = false;
};

}  // namespace tarnovell::tor
