#include "amounts.h"

#include <cmath>

namespace tarnovell::widget {

std::string group_digits(std::uint64_t n, Lang lang) {
  const char sep = lang == Lang::de ? '.' : ',';
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    out += digits[i];
    std::size_t left = digits.size() - i - 1;
    if (left > 0 && left % 3 == 0) out += sep;
  }
  return out;
}

std::string format_amount(std::uint64_t sats, Lang lang, std::string_view unit) {
  if (unit != "btc") return group_digits(sats, lang) + " sats";
  constexpr std::uint64_t kSatsPerCoin = 100'000'000;
  std::string fraction = std::to_string(sats % kSatsPerCoin);
  fraction.insert(0, 8 - fraction.size(), '0');
  constexpr std::string_view thin = "\u2009";
  std::string out = group_digits(sats / kSatsPerCoin, lang);
  out += '.';
  out += fraction.substr(0, 2);
  out += thin;
  out += fraction.substr(2, 3);
  out += thin;
  out += fraction.substr(5, 3);
  out += " BTC";
  return out;
}

int shown_percent(double progress) {
  if (!(progress > 0)) return 0;
  if (progress >= 1) return 100;
  // Units of 10^-12 of the whole, rounded to nearest: integer from here on.
  const long long units = std::llround(progress * 1e12);
  return static_cast<int>(units / 10'000'000'000LL);
}

}  // namespace tarnovell::widget
