#include "tor_daemon_control.h"

namespace tarnovell::tor {

std::optional<std::string> ControlReader::next_line(const Deadline& deadline) {
  for (;;) {
    auto nl = buf_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char chunk[4096];
    long n = read_some(fd_, chunk, sizeof chunk, deadline);
    if (n <= 0) return std::nullopt;
    buf_.append(chunk, static_cast<std::size_t>(n));
  }
}

bool is_event_line(std::string_view line) {
  return line.substr(0, 3) == "650";
}

bool is_final_reply_line(std::string_view line) {
  return line.size() == 3 || (line.size() > 3 && line[3] == ' ');
}

bool reply_ok(const std::vector<std::string>& reply) {
  return !reply.empty() && reply.back().substr(0, 3) == "250";
}

std::optional<BootstrapStatus> parse_bootstrap_status(std::string_view text) {
  auto at = text.find(" BOOTSTRAP ");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(at + 11);
  std::optional<std::uint32_t> percent;
  bool done = false;
  while (!rest.empty()) {
    auto sp = rest.find(' ');
    std::string_view word = rest.substr(0, sp);
    rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
    if (word.substr(0, 9) == "PROGRESS=" && !percent) {
      std::string_view digits = word.substr(9);
      if (digits.empty() || digits.size() > 3) return std::nullopt;
      std::uint32_t v = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
      }
      if (v > 100) return std::nullopt;
      percent = v;
    } else if (word == "TAG=done") {
      done = true;
    }
  }
  if (!percent) return std::nullopt;
  return BootstrapStatus{*percent, *percent == 100 && done};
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
