// Derives 10,000 BIP-84 receive addresses from an account xpub and sets the time per address
// against the libsecp256k1 floor measured in the same run: one public tweak-add and one
// compressed serialisation per address. Build in Release: cmake -DCMAKE_BUILD_TYPE=Release.
#include <secp256k1.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "btc/address.h"
#include "btc/bip32.h"
#include "btc/hash.h"

using namespace tarnovell::btc;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAddresses = 10000;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The best of a few rounds, to keep scheduler noise of a shared machine out of the figure.
template <class F>
double best_of(int rounds, F&& f) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto t = Clock::now();
    f();
    best = std::min(best, seconds_since(t));
  }
  return best;
}

}  // namespace

int main() {
  // The BIP-84 account key of the "abandon … about" phrase (m/84'/0'/0').
  auto account = parse_xpub(
      "xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZ"
      "XYVUhLv1VMrjPC7PW6V");
  if (!account) {
    std::fprintf(stderr, "bad xpub: %s\n", account.error().what.c_str());
    return 1;
  }
  ExtendedPublicKey receive = derive_child(*account, 0).value();

  std::string last;
  double ours = best_of(5, [&] {
    for (std::uint32_t i = 0; i < kAddresses; ++i) {
      ExtendedPublicKey k = derive_child(receive, i).value();
      last = address_from_script(p2wpkh_script(hash160(k.key.compressed())).bytes, Network::Bitcoin)
                 .value();
    }
  });

  // The floor: the same number of raw tweak-adds and serialisations on libsecp256k1.
  secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  auto c = receive.key.compressed();
  secp256k1_pubkey base;
  if (!secp256k1_ec_pubkey_parse(ctx, &base, c.data(), c.size())) return 1;
  unsigned char tweak[32] = {0};
  unsigned char out[33];
  unsigned sink = 0;
  double floor = best_of(5, [&] {
    for (int i = 0; i < kAddresses; ++i) {
      secp256k1_pubkey p = base;
      tweak[31] = static_cast<unsigned char>(i);
      tweak[30] = static_cast<unsigned char>(i >> 8);
      tweak[0] = 0x11;
      if (!secp256k1_ec_pubkey_tweak_add(ctx, &p, tweak)) return;
      std::size_t len = sizeof out;
      secp256k1_ec_pubkey_serialize(ctx, out, &len, &p, SECP256K1_EC_COMPRESSED);
      sink += out[1];
    }
  });
  secp256k1_context_destroy(ctx);

  std::printf("last address (index %d): %s\n", kAddresses - 1, last.c_str());
  std::printf("ours:  %.2f us per address (%d addresses in %.1f ms)\n", ours * 1e6 / kAddresses,
              kAddresses, ours * 1e3);
  std::printf("floor: %.2f us per tweak-add + serialisation (%.1f ms)\n", floor * 1e6 / kAddresses,
              floor * 1e3);
  std::printf("ratio: %.2fx (goal: within 2x)   [%u]\n", ours / floor, sink & 1);
  return 0;
}
