#include "engine/psbt_finalizer.h"

#include <algorithm>

#include "btc/descriptor.h"
#include "btc/miniscript_satisfy.h"

namespace tarnovell::engine {

namespace {

constexpr std::uint32_t kDisableFlag = 1u << 31;
constexpr std::uint32_t kTypeFlag = 1u << 22;
constexpr std::uint32_t kLockMask = 0xffff;

bool is_final(const btc::PsbtInput& in) {
  return in.final_script_witness.has_value() || in.final_script_sig.has_value();
}

// older(n): the sequence enforces at least n, and the coin will be n blocks deep in the next
// block. Time-based locks need block times the local chain does not keep: never met here.
bool older_met(std::uint32_t n, std::uint32_t sequence, std::optional<std::uint32_t> coin_height,
               std::uint32_t tip) {
  if (n & kTypeFlag) return false;
  if (sequence & (kDisableFlag | kTypeFlag)) return false;
  if ((sequence & kLockMask) < (n & kLockMask)) return false;
  if (!coin_height || *coin_height > tip + 1) return false;
  return tip + 1 - *coin_height >= (n & kLockMask);
}

// after(n): the lock time is at least n, of the same kind, and enforced by the sequence.
bool after_met(std::uint32_t n, const btc::Transaction& tx, std::uint32_t sequence,
               std::uint32_t tip) {
  constexpr std::uint32_t kThreshold = 500'000'000;
  if (sequence == 0xffffffff) return false;
  if ((n < kThreshold) != (tx.lock_time < kThreshold)) return false;
  if (tx.lock_time < n) return false;
  return n >= kThreshold || n <= tip + 1;
}

btc::Bytes push(btc::ByteSpan data) {
  btc::ScriptBuilder b;
  b.push(data);
  return b.build().bytes;
}

struct Finalized {
  std::vector<btc::Bytes> witness;
  btc::Bytes script_sig;
};

std::optional<btc::Bytes> signature_of(const btc::PsbtInput& in, const btc::Bytes& pubkey) {
  auto it = in.partial_sigs.find(pubkey);
  if (it == in.partial_sigs.end()) return std::nullopt;
  return it->second;
}

std::optional<Finalized> satisfy(const Wallet& w, const btc::Descriptor& d, std::uint32_t index,
                                 const btc::Psbt& psbt, std::size_t i) {
  using btc::DescriptorKind;
  const auto& in = psbt.inputs[i];
  auto scripts = btc::derive_scripts(d, index);
  if (!scripts) return std::nullopt;
  auto keys_of = [&](const btc::Descriptor& node) -> std::vector<btc::Bytes> {
    std::vector<btc::Bytes> out;
    auto keys = btc::derive_keys(node, index);
    if (keys)
      for (auto& k : *keys) out.push_back(std::move(k.pubkey));
    return out;
  };

  if (d.kind == DescriptorKind::Wpkh ||
      (d.kind == DescriptorKind::Sh && d.inner.at(0).kind == DescriptorKind::Wpkh)) {
    auto keys = keys_of(d);
    if (keys.size() != 1) return std::nullopt;
    auto sig = signature_of(in, keys[0]);
    if (!sig) return std::nullopt;
    Finalized f{{*sig, keys[0]}, {}};
    if (scripts->redeem_script) f.script_sig = push(scripts->redeem_script->bytes);
    return f;
  }
  if (d.kind != DescriptorKind::Wsh || !scripts->witness_script) return std::nullopt;
  const auto& inner = d.inner.at(0);
  const auto& ws = scripts->witness_script->bytes;
  auto keys = keys_of(inner);

  if (inner.kind == DescriptorKind::Multi || inner.kind == DescriptorKind::SortedMulti) {
    if (inner.kind == DescriptorKind::SortedMulti) std::sort(keys.begin(), keys.end());
    Finalized f{{btc::Bytes{}}, {}};
    for (const auto& k : keys) {
      if (f.witness.size() == 1 + inner.threshold) break;
      if (auto sig = signature_of(in, k)) f.witness.push_back(*sig);
    }
    if (f.witness.size() != 1 + inner.threshold) return std::nullopt;
    f.witness.push_back(ws);
    return f;
  }
  if (inner.kind != DescriptorKind::Miniscript || !inner.miniscript) return std::nullopt;

  std::optional<std::uint32_t> coin_height;
  if (const auto* parent = w.canonical().find(psbt.tx.inputs[i].prevout.txid);
      parent && parent->position.confirmed())
    coin_height = parent->position.anchor->block.height;
  auto tip = w.tip().height;
  auto sequence = psbt.tx.inputs[i].sequence;
  btc::miniscript::SatisfactionInputs si;
  si.signature = [&](std::uint32_t key) -> std::optional<btc::Bytes> {
    if (key >= keys.size()) return std::nullopt;
    return signature_of(in, keys[key]);
  };
  si.key_bytes = [&](std::uint32_t key) { return key < keys.size() ? keys[key] : btc::Bytes{}; };
  si.preimage = [&](btc::miniscript::Fragment fragment,
                    const btc::Bytes& digest) -> std::optional<btc::Bytes> {
    using btc::miniscript::Fragment;
    const std::map<btc::Bytes, btc::Bytes>* table =
        fragment == Fragment::Sha256      ? &in.sha256_preimages
        : fragment == Fragment::Hash256   ? &in.hash256_preimages
        : fragment == Fragment::Ripemd160 ? &in.ripemd160_preimages
                                          : &in.hash160_preimages;
    auto it = table->find(digest);
    if (it == table->end()) return std::nullopt;
    return it->second;
  };
  si.older = [&](std::uint32_t n) { return older_met(n, sequence, coin_height, tip); };
  si.after = [&](std::uint32_t n) { return after_met(n, psbt.tx, sequence, tip); };
  auto stack = btc::miniscript::satisfy(*inner.miniscript, si);
  if (!stack) return std::nullopt;
  Finalized f{std::move(*stack), {}};
  f.witness.push_back(ws);
  return f;
}

}  // namespace

std::size_t finalize_psbt(const Wallet& w, btc::Psbt& psbt) {
  std::size_t final_count = 0;
  for (std::size_t i = 0; i < psbt.inputs.size() && i < psbt.tx.inputs.size(); ++i) {
    auto& in = psbt.inputs[i];
    if (is_final(in)) {
      ++final_count;
      continue;
    }
    auto prev = w.tx_graph().get_txout(psbt.tx.inputs[i].prevout);
    if (!prev && in.witness_utxo) prev = in.witness_utxo;
    if (!prev) continue;
    auto d = w.derivation_of(prev->script_pubkey);
    if (!d) continue;
    auto descriptor = btc::parse_descriptor(w.index().descriptor_text(d->keychain));
    if (!descriptor) continue;
    auto f = satisfy(w, *descriptor, d->index, psbt, i);
    if (!f) continue;
    in.final_script_witness = std::move(f->witness);
    if (!f->script_sig.empty()) in.final_script_sig = btc::Script{std::move(f->script_sig)};
    // What a finalized input no longer needs (BIP-174 finalizer).
    in.partial_sigs.clear();
    in.sighash_type.reset();
    in.redeem_script.reset();
    in.witness_script.reset();
    in.bip32_derivation.clear();
    ++final_count;
  }
  return final_count;
}

Result<btc::Transaction> extract_transaction(const btc::Psbt& psbt) {
  auto tx = psbt.tx;
  if (psbt.inputs.size() != tx.inputs.size())
    return fail(ErrorKind::InvalidRequest, "inputs do not match");
  for (std::size_t i = 0; i < tx.inputs.size(); ++i) {
    const auto& in = psbt.inputs[i];
    if (!is_final(in)) return fail(ErrorKind::InvalidRequest, "input not final");
    if (in.final_script_sig) tx.inputs[i].script_sig = *in.final_script_sig;
    if (in.final_script_witness) tx.inputs[i].witness = *in.final_script_witness;
  }
  return tx;
}

}  // namespace tarnovell::engine
