// Amounts and percentages as the widgets show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "language.h"

namespace tarnovell::widget {

// Decimal digits with thousands separators: "," in English, "." in German.
std::string group_digits(std::uint64_t n, Lang lang);

// With unit exactly "btc": the whole bitcoins grouped, ".", then the eight decimals as
// "12 345 678" with thin spaces (U+2009) and " BTC"; the point is "." in both languages.
// Any other unit: the grouped sats and " sats".
std::string format_amount(std::uint64_t sats, Lang lang, std::string_view unit);

// The whole percentage a jar shows: 0 for a progress of 0 or below, 100 from 1 on, otherwise
// min(progress, 1) x 100 rounded down. 0.29 shows 29: the product is taken to twelve decimals
// first, so binary rounding (0.29 x 100 = 28.999...) does not cost a point.
int shown_percent(double progress);

}  // namespace tarnovell::widget
