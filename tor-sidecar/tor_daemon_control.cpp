#include "tor_daemon_control.h"

#include <vector>

namespace tarnovell::tor {

std::optional<ControlMessage> ControlReader::next(const Deadline& deadline) {
  for (;;) {
    if (!ready_.empty()) {
      ControlMessage m = std::move(ready_.front());
      ready_.pop_front();
      return m;
    }
    if (parser_.broken()) return std::nullopt;
    char chunk[4096];
    long n = read_some(fd_, chunk, sizeof chunk, deadline);
    if (n <= 0) return std::nullopt;
    std::vector<ControlMessage> got;
    parser_.feed(std::string_view(chunk, static_cast<std::size_t>(n)), got);
    for (auto& m : got) ready_.push_back(std::move(m));
  }
}

std::string quote_config_value(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace tarnovell::tor
