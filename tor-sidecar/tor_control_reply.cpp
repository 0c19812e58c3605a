#include "tor_control_reply.h"

namespace tarnovell::tor {

namespace {

bool is_status_code(std::string_view line) {
  if (line.size() < 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  return true;
}

}  // namespace

bool reply_ok(const std::vector<std::string>& reply) {
  return !reply.empty() && reply.back().substr(0, 3) == "250";
}

bool ControlReplyParser::feed(std::string_view bytes, std::vector<ControlMessage>& out) {
  while (!broken_ && !bytes.empty()) {
    auto nl = bytes.find('\n');
    std::string_view piece = bytes.substr(0, nl);
    if (partial_.size() + piece.size() > kLineLimit) {
      broken_ = true;
      break;
    }
    partial_.append(piece);
    if (nl == std::string_view::npos) break;
    bytes.remove_prefix(nl + 1);
    std::string line = std::move(partial_);
    partial_.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!take_line(std::move(line), out)) broken_ = true;
  }
  return !broken_;
}

bool ControlReplyParser::take_line(std::string line, std::vector<ControlMessage>& out) {
  if (data_owner_) {
    Building& b = *data_owner_;
    if (line == ".") {
      data_owner_ = nullptr;
      return true;
    }
    if (!line.empty() && line.front() == '.') line.erase(0, 1);
    b.size += line.size() + 1;
    if (b.size > kMessageLimit) return false;
    b.message.lines.push_back(std::move(line));
    return true;
  }
  if (!is_status_code(line)) return false;
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-' && line[3] != '+') return false;
  // Events may come between the lines of a reply; a reply never has the code 650.
  const bool event = line.compare(0, 3, "650") == 0;
  Building& b = event ? event_ : reply_;
  const char kind = line.size() > 3 ? line[3] : ' ';
  b.size += line.size() + 1;
  if (b.size > kMessageLimit) return false;
  b.message.event = event;
  b.message.lines.push_back(std::move(line));
  if (kind == '+') {
    data_owner_ = &b;
  } else if (kind == ' ') {
    out.push_back(std::move(b.message));
    b = Building{};
  }
  return true;
}

}  // namespace tarnovell::tor
