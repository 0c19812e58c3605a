// The wallet view of an account of 10,000 and of 50,000 confirmed transactions: building the view
// and writing its reply text, beside a bare SELECT of the rows it shows. The best of five runs
// each, so that a busy machine shows the code's cost rather than the neighbours'.
//
//   build/bench/bench/wallet_view_bench [directory for the databases] [transactions, else both]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/json.h"
#include "bench_store.h"
#include "wallet/wallet_view.h"
#include "wallet/wallet_view_json.h"

using namespace tarnovell;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Three payments in five, two spends in five; every tenth transaction labelled.
bool view_at(const std::filesystem::path& dir, std::uint32_t txs) {
  const auto path = (dir / ("tarnovell-view-bench-" + std::to_string(txs) + ".sqlite")).string();
  std::filesystem::remove(path);
  bench::write_wallet(path, txs / 5 * 3, txs / 5 * 2);
  auto pw = engine::open_persisted_wallet(path, bench::wallet_params());
  if (!pw) return std::fprintf(stderr, "open: %s\n", pw.error().what.c_str()), false;
  wallet::AccountWallet aw{std::move(pw->wallet),
                           std::move(pw->store),
                           {"main", "Hauptkonto", wallet::kind::Main{}, ""}};
  wallet::LabelStore labels;
  std::size_t n = 0;
  for (const auto& [txid, tx] : aw.wallet.tx_graph().txs())
    if (n++ % 10 == 0) labels.entries[{wallet::LabelKind::Tx, txid.to_hex()}] = "Miete";

  double floor = 1e18, build = 1e18, text = 1e18;
  std::size_t rows = 0, bytes = 0;
  for (int run = 0; run < 5; ++run) {
    floor = std::min(floor, bench::bare_select_ms(path));
    auto t = Clock::now();
    auto view = wallet::build_wallet_view(aw, labels, aw.account, 0xd34db33f);
    build = std::min(build, ms_since(t));
    t = Clock::now();
    const std::string reply = wallet::wallet_view_text(view);
    text = std::min(text, ms_since(t));
    rows = view.txs.size() + view.utxos.size();
    bytes = reply.size();
  }
  std::filesystem::remove(path);
  const double total = build + text;
  std::printf("wallet_view, %u txs (%zu rows, %.1f MB of reply):\n", txs, rows,
              double(bytes) / 1e6);
  std::printf("  bare SELECT of the rows:  %8.2f ms\n", floor);
  std::printf("  building the view:        %8.2f ms\n", build);
  std::printf("  writing its reply text:   %8.2f ms\n", text);
  std::printf("  wallet_view:              %8.2f ms = %.1fx the SELECT; goal <= 3x: %s\n", total,
              total / floor, total <= 3 * floor ? "met" : "MISSED");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::filesystem::path dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  if (argc > 2) return view_at(dir, static_cast<std::uint32_t>(std::atoi(argv[2]))) ? 0 : 1;
  for (std::uint32_t txs : {10'000u, 50'000u})
    if (!view_at(dir, txs)) return 1;
  return 0;
}
