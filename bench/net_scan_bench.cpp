// Full scan against the regtest chain server over Electrum and over Esplora: wall time,
// requests and round trips beside the round-trip minimum that the batch sizes allow, the CPU
// time of the scan beside the chain server's own over the same span, and a sync after one new
// block, which must find that block's payment and nothing else. The wallet has `addresses` used
// scripts (three in four receive, one in four change) paid `txs` times in all.
//
//   build/bench/bench/net_scan_bench [addresses=2000] [txs=10000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "bench_wallet.h"
#include "btc/hash.h"
#include "chain/fixture/chain_server.h"
#include "engine/scan_request.h"
#include "net/electrum_connect.h"
#include "net/electrum_scan.h"
#include "net/esplora_scan.h"

using namespace tarnovell;
using namespace tarnovell::net;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
  return (a + b - 1) / b;
}

nlohmann::json post(const test::ChainServer& s, const std::string& path,
                    const nlohmann::json& body) {
  auto a = s.control("POST", path, body.dump());
  if (!a || a->status != 200) {
    std::fprintf(stderr, "%s failed: %s\n", path.c_str(), a ? a->body.c_str() : a.error().c_str());
    std::exit(1);
  }
  return nlohmann::json::parse(a->body);
}

// This process's CPU time (all threads) and the chain server's, in seconds.
struct CpuTimes {
  double scan = 0;
  double server = 0;
};

double process_cpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double server_cpu(const test::ChainServer& s) {
  auto a = s.control("GET", "/cpu");
  if (!a || a->status != 200) {
    std::fprintf(stderr, "/cpu failed\n");
    std::exit(1);
  }
  auto j = nlohmann::json::parse(a->body);
  return (j.at("user_us").get<double>() + j.at("system_us").get<double>()) / 1e6;
}

CpuTimes cpu_now(const test::ChainServer& s) {
  return {process_cpu(), server_cpu(s)};
}

void print_cpu(const test::ChainServer& s, const CpuTimes& before, double wall) {
  const CpuTimes after = cpu_now(s);
  std::printf("  cpu: scan %.2f s, chain server %.2f s (%.0f%% of the wall time)\n",
              after.scan - before.scan, after.server - before.server,
              100.0 * (after.server - before.server) / wall);
}

// The sync after one block must bring exactly that block's payment.
void check_sync(const char* name, const engine::Update& sync, const btc::Txid& paid) {
  if (sync.graph.txs.size() != 1 || !sync.graph.txs.contains(paid)) {
    std::fprintf(stderr, "%s sync after one block: %zu txs, not the one payment\n", name,
                 sync.graph.txs.size());
    std::exit(1);
  }
}

btc::Txid txid_of(const nlohmann::json& funded) {
  auto t = btc::Txid::from_hex(funded.at("txid").get<std::string>());
  if (!t) std::exit(1);
  return *t;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::uint32_t addresses = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 2000;
  const std::uint32_t txs = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 10000;
  const std::uint32_t external = addresses - addresses / 4, internal = addresses / 4;
  auto server = test::ChainServer::start();
  if (!server) {
    std::fprintf(stderr, "chain server: %s\n", server.error().c_str());
    return 1;
  }
  auto& s = **server;
  std::printf("funding %u transactions over %u scripts ...\n", txs, addresses);
  auto t0 = Clock::now();
  for (std::uint32_t i = 0; i < txs; ++i) {
    const std::uint32_t a = i % addresses;
    const btc::Script script =
        a < external ? bench::script_for(a) : bench::script_for(bench::kInternal + a - external);
    post(s, "/fund",
         {{"script", btc::to_hex(script.bytes)}, {"amount", 1000 + i}, {"confirm", false}});
    if (i % 20 == 19) post(s, "/mine", {{"blocks", 1}});
  }
  post(s, "/mine", {{"blocks", 1}});
  std::printf("funded in %.1f s\n", seconds_since(t0));

  const std::uint64_t history_rounds = std::max(ceil_div(external + kStopGap, kElectrumBatch),
                                                ceil_div(internal + kStopGap, kElectrumBatch));
  const std::uint64_t scripts = external + internal + 2 * kStopGap;

  {
    auto w = engine::Wallet::create(bench::wallet_params());
    TorSlot tor;
    auto backend = electrum_client(s.electrum_url(), tor);
    if (!backend)
      return std::fprintf(stderr, "electrum: %s\n", backend.error().display().c_str()), 1;
    auto cpu = cpu_now(s);
    auto t = Clock::now();
    auto u =
        electrum_full_scan(*backend->client, engine::full_scan_request(*w), std::time(nullptr));
    const double wall = seconds_since(t);
    if (!u) return std::fprintf(stderr, "electrum scan: %s\n", u.error().reason.c_str()), 1;
    const auto& st = backend->client->stats();
    // "server.version", then the history rounds: the gap's last two rounds carry the
    // transactions, proofs and previous transactions of the last used batch.
    const std::uint64_t minimum = 1 + history_rounds;
    std::printf(
        "electrum full scan: %.2f s, %zu txs, %llu requests, %llu round trips, minimum %llu (ratio "
        "%.2f)\n",
        wall, u->graph.txs.size(), (unsigned long long)st.requests,
        (unsigned long long)st.round_trips, (unsigned long long)minimum,
        double(st.round_trips) / double(minimum));
    std::printf(
        "  requests needed: %llu script histories + %zu transactions + their proofs and headers + "
        "previous transactions\n",
        (unsigned long long)scripts, u->graph.txs.size());
    print_cpu(s, cpu, wall);
    if (!w->apply_update(*u)) return 1;
    const auto paid = txid_of(post(s, "/fund",
                                   {{"script", btc::to_hex(bench::script_for(0).bytes)},
                                    {"amount", 4242},
                                    {"confirm", true}}));
    auto b2 = electrum_client(s.electrum_url(), tor);
    if (!b2) return 1;
    auto lookup = [&](const btc::OutPoint& op) { return w->tx_graph().get_txout(op); };
    t = Clock::now();
    auto sync = electrum_sync(*b2->client, engine::sync_request(*w), known_txs(*w), lookup,
                              std::time(nullptr));
    if (!sync) return std::fprintf(stderr, "electrum sync: %s\n", sync.error().reason.c_str()), 1;
    std::printf(
        "electrum sync after one block: %.2f s, %llu requests, %llu round trips, %zu new txs\n",
        seconds_since(t), (unsigned long long)b2->client->stats().requests,
        (unsigned long long)b2->client->stats().round_trips, sync->graph.txs.size());
    check_sync("electrum", *sync, paid);
  }
  {
    auto w = engine::Wallet::create(bench::wallet_params());
    EsploraSettings settings;
    settings.base = s.esplora_url();
    EsploraClient client(settings);
    std::uint64_t rounds = 0;
    auto cpu = cpu_now(s);
    auto t = Clock::now();
    auto u = esplora_full_scan(client, engine::full_scan_request(*w), std::time(nullptr), &rounds);
    const double wall = seconds_since(t);
    if (!u) return std::fprintf(stderr, "esplora scan: %s\n", u.error().reason.c_str()), 1;
    const std::uint64_t minimum = ceil_div(scripts, kEsploraParallel);
    std::printf(
        "esplora full scan: %.2f s, %zu txs, %llu requests, %llu waves of %zu, minimum %llu (ratio "
        "%.2f)\n",
        wall, u->graph.txs.size(), (unsigned long long)client.requests(),
        (unsigned long long)rounds, kEsploraParallel, (unsigned long long)minimum,
        double(rounds) / double(minimum));
    std::printf("  requests needed: %llu script histories (+ pages of 25) + /blocks + agreement\n",
                (unsigned long long)scripts);
    print_cpu(s, cpu, wall);
    if (!w->apply_update(*u)) return 1;
    const auto paid = txid_of(post(s, "/fund",
                                   {{"script", btc::to_hex(bench::script_for(1).bytes)},
                                    {"amount", 4343},
                                    {"confirm", true}}));
    EsploraClient again(settings);
    t = Clock::now();
    auto sync = esplora_sync(again, engine::sync_request(*w), known_txs(*w), std::time(nullptr));
    if (!sync) return std::fprintf(stderr, "esplora sync: %s\n", sync.error().reason.c_str()), 1;
    std::printf("esplora sync after one block: %.2f s, %llu requests, %zu new txs\n",
                seconds_since(t), (unsigned long long)again.requests(), sync->graph.txs.size());
    check_sync("esplora", *sync, paid);
  }
  return 0;
}
