#include "commands/settings/cost_average.h"

#include <algorithm>
#include <limits>

namespace tarnovell::commands {
namespace {

constexpr double kSatsPerBitcoin = 100'000'000.0;

}  // namespace

std::vector<std::uint64_t> receipt_times(std::span<const wallet::TxRow> rows) {
  std::vector<std::uint64_t> times;
  for (const wallet::TxRow& r : rows)
    if (r.delta > 0 && r.time) times.push_back(*r.time);
  return times;
}

CostAverage cost_average(std::span<const wallet::TxRow> rows, const net::PriceMap& prices,
                         std::string_view currency, double price, std::uint64_t total) {
  std::vector<const wallet::TxRow*> walk;
  for (const wallet::TxRow& r : rows) walk.push_back(&r);
  constexpr auto kLast = std::numeric_limits<std::uint64_t>::max();
  std::stable_sort(walk.begin(), walk.end(), [&](const wallet::TxRow* a, const wallet::TxRow* b) {
    const std::uint64_t ha = a->height.value_or(kLast), hb = b->height.value_or(kLast);
    if (ha != hb) return ha < hb;
    return a->time.value_or(kLast) < b->time.value_or(kLast);
  });

  std::uint64_t held = 0;
  double invested = 0;
  CostAverage out;
  for (const wallet::TxRow* r : walk) {
    if (r->delta > 0) {
      auto p = r->time ? prices.find(net::price_cache_key(currency, *r->time)) : prices.end();
      if (p == prices.end()) {
        ++out.unpriced;
        continue;
      }
      held += static_cast<std::uint64_t>(r->delta);
      invested += p->second * (static_cast<double>(r->delta) / kSatsPerBitcoin);
    } else if (held > 0) {
      const std::uint64_t sold = std::min(held, static_cast<std::uint64_t>(-r->delta));
      const double kept = static_cast<double>(held - sold) / static_cast<double>(held);
      invested = invested * kept;
      held -= sold;
    }
  }

  const double held_btc = static_cast<double>(held) / kSatsPerBitcoin;
  const double worth = price * held_btc;
  out.value = price * (static_cast<double>(total) / kSatsPerBitcoin);
  out.invested = invested;
  out.pnl = worth - invested;
  if (held >= 1) out.avg_price = invested / held_btc;
  if (invested > 0) out.pnl_pct = (worth - invested) / invested * 100;
  return out;
}

}  // namespace tarnovell::commands
