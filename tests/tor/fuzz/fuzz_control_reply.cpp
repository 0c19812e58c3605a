// What tor writes on its control connection: the parser never crashes, cuts the same messages
// however the bytes arrive, keeps to its limits; bootstrap reports stay within 0 to 100, their
// texts fit one output line, and a bootstrap fails at most once.
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "tor_bootstrap_status.h"
#include "tor_control_reply.h"
#include "words.h"

namespace {

using tarnovell::tor::ControlMessage;
using tarnovell::tor::ControlReplyParser;

bool same(const std::vector<ControlMessage>& a, const std::vector<ControlMessage>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].event != b[i].event || a[i].lines != b[i].lines) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto in = tarnovell::fuzz::tor_fuzz_input(data, size, 8192);
  ControlReplyParser whole, cut;
  std::vector<ControlMessage> a, b;
  bool whole_ok = whole.feed(in.body, a);
  bool cut_ok = true;
  for (std::size_t i = 0; i < in.body.size(); i += in.chunk) {
    cut_ok = cut.feed(std::string_view(in.body).substr(i, in.chunk), b);
  }
  if (whole_ok != cut_ok || !same(a, b)) std::abort();
  const auto now = tarnovell::tor::BootstrapWatch::Clock::now();
  tarnovell::tor::BootstrapWatch watch(std::chrono::seconds(300), now);
  int failures = 0;
  for (const auto& m : a) {
    std::size_t bytes = 0;
    if (m.lines.empty() || m.lines.front().size() < 3) std::abort();
    if (m.event != (m.lines.front().compare(0, 3, "650") == 0)) std::abort();
    for (const auto& line : m.lines) {
      bytes += line.size() + 1;
      if (line.size() > ControlReplyParser::kLineLimit) std::abort();
      if (auto report = tarnovell::tor::parse_bootstrap_report(line)) {
        auto status = watch.take(*report, now);
        if (report->percent > 100 || (status.ready && report->percent != 100)) std::abort();
        for (const std::string* text : {&report->warning, &report->reason}) {
          if (!tarnovell::tor::is_utf8(*text)) std::abort();
          for (unsigned char ch : *text) {
            if (ch < 0x20 || ch == 0x7F) std::abort();
          }
        }
        if (status.failure && ++failures > 1) std::abort();
      }
    }
    if (bytes > ControlReplyParser::kMessageLimit) std::abort();
  }
  return 0;
}
