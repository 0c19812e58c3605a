#include "tor_bootstrap_status.h"

namespace tarnovell::tor {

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

}  // namespace tarnovell::tor
