// The wallet view of an account of 10,000 and of 50,000 confirmed transactions: building the view
// and writing its reply text, beside a bare SELECT of the rows it shows. The best of five runs
// each, in CPU time, so that a busy machine shows the code's cost rather than the neighbours'.
//
//   build/bench/bench/wallet_view_bench [directory for the databases] [transactions, else both]
//   build/bench/bench/wallet_view_bench --select <database>   (the best of five bare SELECTs, ms
//   of wall time)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/json.h"
#include "bench_store.h"
#include "net/chain/scan.h"
#include "wallet/view/wallet_view.h"
#include "wallet/view/wallet_view_json.h"

using namespace tarnovell;
// This thread's CPU time: on a machine shared with other work the wall time shows the
// neighbours as much as the code.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock>;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return time_point(duration(std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec));
  }
};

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
                           std::make_shared<wallet::AccountStore>(std::move(pw->store)),
                           {"main", "Hauptkonto", wallet::kind::Main{}, ""}};
  wallet::LabelStore labels;
  std::size_t n = 0;
  for (const auto& [txid, tx] : aw.wallet.tx_graph().txs())
    if (n++ % 10 == 0) labels.entries[{wallet::LabelKind::Tx, txid.to_hex()}] = "Miete";

  double floor = 1e18, build = 1e18, text = 1e18, command = 1e18, first_build = 0;
  std::size_t rows = 0, bytes = 0;
  for (int run = 0; run < 5; ++run) {
    auto t = Clock::now();
    (void)bench::bare_select_ms(path);
    floor = std::min(floor, ms_since(t));
    t = Clock::now();
    auto view = wallet::build_wallet_view(aw, labels, aw.account, 0xd34db33f);
    if (run == 0) first_build = ms_since(t);
    build = std::min(build, ms_since(t));
    t = Clock::now();
    const std::string reply = wallet::wallet_view_text(view);
    text = std::min(text, ms_since(t));
    rows = view.txs.size() + view.utxos.size();
    bytes = reply.size();
    // The text as the commands write it: the rows made one at a time, with no view kept.
    aw.view_text = {};
    t = Clock::now();
    const auto command_text = wallet::kept_wallet_view_text(aw, labels, aw.account, 0xd34db33f);
    command = std::min(command, ms_since(t));
    if (*command_text != reply) return std::fprintf(stderr, "the texts differ\n"), false;
  }
  // What every sync redoes beside the view it answers: the canonical view after the update
  // changed the wallet, and the sync's record of the transactions it holds.
  double canonical = 1e18, known = 1e18;
  for (int run = 0; run < 5; ++run) {
    auto t = Clock::now();
    const engine::CanonicalView rebuilt(aw.wallet.tx_graph(), aw.wallet.local_chain());
    canonical = std::min(canonical, ms_since(t));
    t = Clock::now();
    const auto held = net::known_txs(aw.wallet);
    known = std::min(known, ms_since(t));
    if (held.size() != rebuilt.txs().size()) std::fprintf(stderr, "known != canonical\n");
  }
  // The view a sync answers after one block with one payment, built on what the last view kept,
  // beside the same view built from nothing kept (as every sync built it before).
  double synced = 1e18, cold = 1e18, synced_canonical = 1e18;
  for (std::uint32_t run = 0; run < 5; ++run) {
    const std::uint32_t h = aw.wallet.tip().height + 1;
    engine::Update u;
    u.chain = {aw.wallet.tip(), {h, bench::block_hash_of(h)}};
    btc::Transaction tx;
    btc::OutPoint foreign;
    foreign.txid.bytes[0] = 0xdd;
    foreign.txid.bytes[1] = static_cast<std::uint8_t>(run);
    tx.inputs.push_back({foreign, {}, 0xfffffffd, {btc::Bytes(72, 1), btc::Bytes(33, 2)}});
    tx.outputs.push_back({4'545 + run, bench::script_for(7)});
    const auto id = btc::txid(tx);
    u.graph.txs[id] = tx;
    u.graph.anchors.insert({engine::Anchor{{h, bench::block_hash_of(h)}, 1'600'000'000 + h}, id});
    if (!aw.wallet.apply_update(u)) return std::fprintf(stderr, "update refused\n"), false;
    auto t = Clock::now();
    (void)aw.wallet.canonical();
    synced_canonical = std::min(synced_canonical, ms_since(t));
    t = Clock::now();
    const auto kept = wallet::build_wallet_view(aw, labels, aw.account, 0xd34db33f);
    synced = std::min(synced, ms_since(t));
    aw.view_memo = {};
    t = Clock::now();
    const auto fresh = wallet::build_wallet_view(aw, labels, aw.account, 0xd34db33f);
    cold = std::min(cold, ms_since(t));
    if (wallet::wallet_view_text(kept) != wallet::wallet_view_text(fresh))
      return std::fprintf(stderr, "the kept view differs from a fresh one\n"), false;
  }
  std::filesystem::remove(path);
  const double total = build + text;
  std::printf("wallet_view, %u txs (%zu rows, %.1f MB of reply):\n", txs, rows,
              double(bytes) / 1e6);
  std::printf("  bare SELECT of the rows:  %8.2f ms\n", floor);
  std::printf("  building the view:        %8.2f ms (the first after opening: %.2f ms)\n", build,
              first_build);
  std::printf("  writing its reply text:   %8.2f ms\n", text);
  std::printf("  wallet_view:              %8.2f ms = %.1fx the SELECT; goal <= 3x: %s\n", total,
              total / floor, total <= 3 * floor ? "met" : "MISSED");
  std::printf("  the command's text, row by row: %.2f ms = %.1fx the SELECT\n", command,
              command / floor);
  std::printf("  a sync also rebuilds: the canonical view %.2f ms, its held transactions %.2f ms\n",
              canonical, known);
  std::printf(
      "  the view after a sync of one block: %.2f ms on what the last view kept, %.2f ms from "
      "nothing (canonical view %.2f ms before either)\n",
      synced, cold, synced_canonical);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 3 && std::string_view(argv[1]) == "--select") {
    double best = 1e18;
    // In wall time, as the driver's figure it is set beside.
    for (int run = 0; run < 5; ++run) best = std::min(best, bench::bare_select_ms(argv[2]));
    std::printf("%.3f\n", best);
    return 0;
  }
  const std::filesystem::path dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  if (argc > 2) return view_at(dir, static_cast<std::uint32_t>(std::atoi(argv[2]))) ? 0 : 1;
  for (std::uint32_t txs : {10'000u, 50'000u})
    if (!view_at(dir, txs)) return 1;
  return 0;
}
