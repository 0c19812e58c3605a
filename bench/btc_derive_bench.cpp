// Derives 10,000 BIP-84 receive addresses from an account xpub and sets the time per address
// against the libsecp256k1 floor measured in the same run: one public tweak-add and one
// compressed serialisation per address. Then signs and counts the signatures of PSBTs with
// 100, 1000 and 3200 P2WPKH inputs: the time per input must stay flat, as BIP-143's hashes are
// made once per transaction; the digests alone are also shown with those hashes remade per
// input, the quadratic way. Build in Release: cmake -DCMAKE_BUILD_TYPE=Release.
#include <secp256k1.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "btc/address.h"
#include "btc/bip32.h"
#include "btc/hash.h"
#include "btc/psbt.h"
#include "btc/psbt_finalize.h"
#include "btc/psbt_sign.h"
#include "btc/sighash.h"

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

// A PSBT spending `inputs` coins of one P2WPKH key to one output, ready for signing.
Psbt many_input_psbt(const PrivateKey& key, std::size_t inputs) {
  const Bytes pub = public_key(key).serialize(true);
  const Script script = p2wpkh_script(hash160(pub));
  Transaction tx;
  tx.version = 2;
  for (std::size_t i = 0; i < inputs; ++i) {
    TxIn in;
    in.prevout.txid.bytes.fill(static_cast<std::uint8_t>(i));
    in.prevout.txid.bytes[0] = static_cast<std::uint8_t>(i >> 8);
    in.prevout.vout = static_cast<std::uint32_t>(i);
    in.sequence = 0xfffffffd;
    tx.inputs.push_back(in);
  }
  tx.outputs.push_back(TxOut{inputs * 9'000, script});
  Psbt p = psbt_from_transaction(tx);
  for (auto& in : p.inputs) {
    in.witness_utxo = TxOut{10'000, script};
    in.bip32_derivation[pub] = KeySource{0x11223344, {84 | 0x80000000u, 0}};
  }
  return p;
}

void many_input_signing() {
  const PrivateKey key = PrivateKey::from_bytes(Bytes(32, 0x42)).value();
  for (std::size_t n : {100, 1000, 3200}) {
    const Psbt unsigned_psbt = many_input_psbt(key, n);
    Psbt signed_psbt;
    double sign = best_of(3, [&] {
      signed_psbt = unsigned_psbt;
      auto added = sign_psbt(signed_psbt, [&](std::uint32_t, const std::vector<std::uint32_t>&) {
        return std::optional<PrivateKey>(key.clone());
      });
      if (!added || *added != n) std::fprintf(stderr, "signing failed\n");
    });
    double count = best_of(3, [&] {
      auto c = psbt_signature_count(signed_psbt);
      if (!c || *c != 1) std::fprintf(stderr, "count failed\n");
    });
    const Bytes code = p2pkh_script(hash160(public_key(key).serialize(true))).bytes;
    unsigned sink = 0;
    double once = best_of(3, [&] {
      const SegwitV0Hashes hashes = segwit_v0_hashes(unsigned_psbt.tx);
      for (std::size_t i = 0; i < n; ++i)
        sink +=
            segwit_v0_sighash(unsigned_psbt.tx, hashes, i, code, 10'000, SIGHASH_ALL).value()[0];
    });
    double remade = best_of(1, [&] {
      for (std::size_t i = 0; i < n; ++i)
        sink += segwit_v0_sighash(unsigned_psbt.tx, i, code, 10'000, SIGHASH_ALL).value()[0];
    });
    std::printf(
        "%4zu inputs: sign %.1f us/input, count (verify) %.1f us/input; digests %.2f us/input "
        "(hashes remade per input: %.2f us/input, %.1f ms)   [%u]\n",
        n, sign * 1e6 / n, count * 1e6 / n, once * 1e6 / n, remade * 1e6 / n, remade * 1e3,
        sink & 1);
  }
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
  many_input_signing();
  return 0;
}
